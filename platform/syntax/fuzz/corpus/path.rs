jorv::asset::Path<'a>
