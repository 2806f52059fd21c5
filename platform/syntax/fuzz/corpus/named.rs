#[derive(Asset)]
pub struct S {
    #[dependency] pub(crate) a: Vec<Handle<X>>,
    b: fn(u8) -> Option<u8>,
}
