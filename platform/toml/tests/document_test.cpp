#include <gtest/gtest.h>
#include "toml/document.hpp"
TEST(TomlDocument, Builds) {}
