// The build says whether it asked for AddressSanitizer; the detection that
// the RAW helper's address-space limit depends on must agree, or under the
// sanitizer every decode dies of the limit.
#include "support/sanitizers.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(Sanitizers, AddressSanitizerIsToldAsTheBuildAskedForIt) {
    EXPECT_EQ(ORVAN_ADDRESS_SANITIZER, ORVAN_BUILT_WITH_ADDRESS_SANITIZER);
}

}  // namespace
}  // namespace orvan
