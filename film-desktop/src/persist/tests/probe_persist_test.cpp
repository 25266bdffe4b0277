// The probe's `settings` command, run as built, on files written here.

#include <gtest/gtest.h>

#include <string>

#include "persist/photo_edit.h"
#include "persist/rolls.h"
#include "persist/session.h"
#include "persist/slots.h"
#include "persist/tests/settings_fixture.h"
#include "tests/photo_tools.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing_settings::SettingsFolder;

const fs::path PROBE = fs::path(ORVAN_BINARY_DIR) / "tools" / "orvan-probe" / "orvan-probe";

class ProbeSettings : public SettingsFolder {
  protected:
    void SetUp() override {
        SettingsFolder::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so a program that was
        // not built gives this one message instead of a failure for each comparison.
        if (!fs::exists(PROBE)) GTEST_FAIL() << "the probe is not built: " << PROBE;
    }
    // The arguments go into the command line as they are, so paths have to be quoted first, which
    // file does for the files it writes.
    testing_tools::ToolRun run(const std::string& args) {
        return testing_tools::run(testing_tools::quoted(PROBE) + " settings " + args);
    }
    // A name used again overwrites the earlier file. That works because each run has returned its
    // output before the next file is written.
    std::string file(const std::string& name, const std::string& text) {
        write(root_ / name, text);
        return testing_tools::quoted(root_ / name);
    }
};

TEST_F(ProbeSettings, EachKindWrittenBackOrItsDefault) {
    const std::string session = "page = \"FILM\"\nfavourites = [\"preset:fuji_velvia.toml\"]\n";
    const std::string slots = "[[slot]]\nname = \"one\"\n";
    const std::string marks = "[marks.\"a.jpg\"]\nstars = 2\n";
    const std::string edit =
        "look_name = \"x\"\n[[spots]]\nat = [0, 0]\nfrom = [1, 1]\n"
        "radius = 0.1\nfeather = 0\n";
    const struct {
        const char* kind;
        std::string good;
        // An empty string skips the exact comparison in the loop.
        std::string written;  // the program's writer over its reader's record
        std::string fallback;
    } cases[] = {
        {"session", session, "", *Session{}.to_toml()},  // compared below
        {"slots", slots, "", *Slots{}.to_toml()},
        {"marks", marks, *MarksFile::from_toml(marks)->to_toml(), *MarksFile{}.to_toml()},
        {"edit", edit, *PhotoEdit::from_toml(edit)->to_toml(), *PhotoEdit{}.to_toml()},
    };
    for (const auto& c : cases) {
        const auto good = run(std::string("read ") + c.kind + " " + file("good", c.good));
        EXPECT_EQ(good.code, 0) << c.kind;
        // Searching backwards from position 0 can match only at the very start, so npos means that
        // the output does not begin with the default line.
        EXPECT_EQ(good.out.rfind("default:", 0), std::string::npos) << c.kind << good.out;
        if (!c.written.empty()) {
            EXPECT_EQ(good.out, c.written) << c.kind;
        }
        // The added line opens a table header without closing it, so a text that just read now
        // fails as a whole. The command still exits with 0 and prints the default record after its
        // notice.
        const auto bad = run(std::string("read ") + c.kind + " " + file("bad", c.good + "[x\n"));
        EXPECT_EQ(bad.code, 0) << c.kind;
        EXPECT_EQ(bad.out, "default: the file did not read\n" + c.fallback) << c.kind;
    }
    // The session comes back with its favourites renamed, the slots as eight.
    const auto s = run("read session " + file("s", session));
    Session renamed = *Session::from_toml(session);
    renamed.favourites = {"preset:vivid_landscape.toml"};
    EXPECT_EQ(s.out, *renamed.to_toml());
    const auto r = run("read slots " + file("s", slots));
    Slots want;
    want.slots[0].name = "one";
    EXPECT_EQ(r.out, *want.to_toml());
}

TEST_F(ProbeSettings, ListsAndKeys) {
    // The carriage return of the first line has to go, or it would become part of the path.
    auto r = run("read list " + file("recent.txt", "/a\r\n/b\n"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "/a\n/b\n");
    // An absent file gives the same notice as one that does not read, followed by the empty list
    // as a blank line.
    r = run("read list " + testing_tools::quoted(root_ / "absent.txt"));
    EXPECT_EQ(r.out, "default: the file did not read\n\n");
    r = run("key ''");
    // The digits are written out and not computed, so a change to the hash shows up even when the
    // program and these tests are built together.
    EXPECT_EQ(r.out, "cbf29ce484222325\n");
    r = run("key a");
    EXPECT_EQ(r.out, "af63dc4c8601ec8c\n");
    // Code 2 marks wrong arguments, here a missing kind and then an unknown one; a file that does
    // not read still exits with 0.
    EXPECT_EQ(run("read").code, 2);
    EXPECT_EQ(run("read roll x").code, 2);
}

}  // namespace
}  // namespace orvan
