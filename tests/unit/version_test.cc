#include <gtest/gtest.h>

#include "base/common/version.h"
