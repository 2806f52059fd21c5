#include "syntax/error.hpp"
