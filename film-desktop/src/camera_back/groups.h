#pragma once
// The camera page's labelled groups of dials (RATING, EXPIRED, TONER) and
// the row that chooses what the test strip over the photo compares. A group
// changes the open photo's camera controls and touches the strip subject of
// its dial; the caller asks for the render.

namespace orvan {
class App;
}

namespace orvan::camera_back {

// The rating dial over the stock in use's box speed (100 for the built-in
// stock), with a warning while the film is off and the rating is not 0.
bool rating_group(App& app);
void expired_group(App& app, bool& changed);
void toner_group(App& app, bool& changed);

// "Off", the six dials, "Stock" and "Preset" as selectable buttons; a new
// subject is chosen, not held, and starts from the first page.
bool test_strip_row(App& app);

}  // namespace orvan::camera_back
