// A test with Winsock started for its length.
#pragma once

#include <gtest/gtest.h>

#include "common/ScopedWinsock.h"

class Winsock : public ::testing::Test {
protected:
    ScopedWinsock winsock_;
};
