#include "proc_macro/testing/test_connection.hpp"
