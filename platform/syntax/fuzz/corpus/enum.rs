enum E<T> where T: Send { A, B(T, #[dependency] u8), C { x: <T as Tr>::A } = 1 << 2, D = f::<u8, u16>() }
