#pragma once

// What runs that were killed or crashed left behind (work folders, unfinished copies, the work
// folders of deletions) is cleared on the pool, so the sweep competes with no window. What of the
// user's an interrupted deletion keeps (items whose names were taken meanwhile, waiting in its
// hidden work folder; a work folder moved away with the folder it was in; what the deletion,
// finished now, left in place) is told once, in one alert over the key window; what an
// interrupted move was taking out, put back, in another.
void sweepLeftovers();
