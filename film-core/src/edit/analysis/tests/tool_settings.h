#pragma once
// Settings of the photo-dependent tone tools for the analysis tests.

#include "edit/settings/params.h"

namespace orvan::tool_settings {

inline EditParams tone_tools(float film, float highlights, float shadows, float clarity,
                             float dehaze) {
    EditParams p;
    p.film_amount = film;
    p.highlights = highlights;
    p.shadows = shadows;
    p.clarity = clarity;
    p.dehaze = dehaze;
    return p;
}

}  // namespace orvan::tool_settings
