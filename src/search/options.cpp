#include "search/options.h"

// Filled by the command loop from the option defaults at start-up.
search_options_t SearchOptions;

void search_set_options(const search_options_t* options) { SearchOptions = *options; }
