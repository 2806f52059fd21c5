#include "toml/document.hpp"
