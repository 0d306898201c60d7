#pragma once

#include <gtest/gtest.h>

#include <string>

// Names each instance of a parameterised test after its case's `name`, as
// in INSTANTIATE_TEST_SUITE_P(Presses, PressTest, Values(...), CaseName()).
// Give the case struct a PrintTo that prints the same name, so that the
// test listing reads "# GetParam() = WriteLeft" rather than its bytes.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};
