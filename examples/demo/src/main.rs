//! A few asset types of a small game, each deriving its dependency visitor, and what each value
//! visits: the ids of the assets it depends on, in declaration order. The last one comes from
//! `demo_umbrella`, a crate that reaches the asset crate only through the umbrella crate `jorv`.

use demo_umbrella::Level;
use jorv_asset::{dependencies_of, Asset, Handle, UntypedAssetId, VisitAssetDependencies};

pub struct Image;
pub struct Mesh;
pub struct AudioClip;

/// A named struct: two marked handles, one plain field.
#[derive(Asset)]
pub struct Material {
    #[dependency]
    pub base_color: Handle<Image>,
    #[dependency]
    pub normal_map: Option<Handle<Image>>,
    pub roughness: f32,
}

/// A tuple struct: fields are visited by position.
#[derive(Asset)]
pub struct Model(#[dependency] Handle<Mesh>, #[dependency] Handle<Material>, String);

/// An enum: only the variant the value holds is visited.
#[derive(Asset)]
pub enum Sound {
    Silence,
    Clip {
        #[dependency]
        clip: Handle<AudioClip>,
        volume: f32,
    },
    Playlist(String, #[dependency] Vec<Handle<AudioClip>>),
}

/// A generic type with a lifetime, a const parameter, a default and a where clause.
#[derive(VisitAssetDependencies)]
pub struct Atlas<'a, T = Image, const N: usize = 4>
where
    T: 'static,
{
    pub name: &'a str,
    #[dependency]
    pub pages: [Handle<T>; N],
}

fn show(what: &str, value: &impl VisitAssetDependencies) {
    let ids: Vec<String> =
        dependencies_of(value).iter().map(|UntypedAssetId(id)| format!("#{id}")).collect();
    let list = if ids.is_empty() { "nothing".to_string() } else { ids.join(", ") };
    println!("  {what:<42} visits {list}");
}

fn assert_asset<A: Asset>(_: &A) {}

fn main() {
    println!("What each asset visits: the ids of the assets it depends on, in declaration order.");
    println!();
    println!("From this crate, which depends on jorv_asset (the derives name `jorv_asset`):");
    let brick =
        Material { base_color: Handle::new(1), normal_map: Some(Handle::new(2)), roughness: 0.8 };
    let glass = Material { base_color: Handle::new(3), normal_map: None, roughness: 0.1 };
    assert_asset(&brick);
    show("Material brick (color #1, normal map #2)", &brick);
    show("Material glass (color #3, no normal map)", &glass);

    let wall = Model(Handle::new(10), Handle::new(1), "wall".into());
    show(&format!("Model {} (mesh #10, material #1)", wall.2), &wall);

    show("Sound::Silence", &Sound::Silence);
    show("Sound::Clip (clip #20)", &Sound::Clip { clip: Handle::new(20), volume: 0.5 });
    let playlist = Sound::Playlist("evening".into(), vec![Handle::new(21), Handle::new(22)]);
    show("Sound::Playlist (clips #21, #22)", &playlist);

    let atlas: Atlas<'_, Image, 2> =
        Atlas { name: "ui", pages: [Handle::new(30), Handle::new(31)] };
    show(&format!("Atlas {:?} (pages #30, #31)", atlas.name), &atlas);

    println!();
    println!("From demo_umbrella, which depends on jorv only (the derives name `::jorv::asset`):");
    let level =
        Level { name: "caves".into(), tileset: Handle::new(40), music: Some(Handle::new(41)) };
    assert_asset(&level);
    show(&format!("Level {:?} (tileset #40, music #41)", level.name), &level);
}
