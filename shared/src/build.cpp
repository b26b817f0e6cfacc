/*
 * Checks at compile time that build_num reduces "0.0.7" to "7".
 */
#include "quorvel/build.hpp"

static_assert(quorvel::build_num("0.0.7") == "7");
