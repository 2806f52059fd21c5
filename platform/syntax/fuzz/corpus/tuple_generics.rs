struct S<'a, T: Clone + 'a = u8, const N: usize = 3>(&'a T, [u8; N]) where T: Default;
