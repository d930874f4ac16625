// Heavy headers of the tests, precompiled once.
#pragma once
#include <gtest/gtest.h>

#include "pch.h"
