// The name under which upgrade16_test.cpp still reaches convert16's screens;
// the screens themselves are in testing/expected_screens.h.
#pragma once

#include "expected_screens.h"

namespace decoded_screens = expected_screens::convert16;
