//! Macros for deriving asset traits.

extern crate proc_macro;

use jorv_macro_utils as _;
