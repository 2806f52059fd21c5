namespace jorv::macro_utils {}
