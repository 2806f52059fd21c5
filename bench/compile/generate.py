#!/usr/bin/env python3
"""Generates the compile benchmark's user crates for N asset types of mixed shapes.

One cargo workspace per N (its own, outside the repository's) with four packages:
  bench_derive        the types with `#[derive(Asset)]` / `#[derive(VisitAssetDependencies)]`
  bench_twin          the same types without derives, the implementations written out
  bench_floor         the same types deriving from bench_floor_macros
  bench_floor_macros  a proc-macro crate whose derives return the precomputed implementations
                      without reading their input: each derive takes the next text of its table
                      (items of one module may come in any order, so which type is expanded
                      first does not matter as long as every text is emitted once)

The implementation texts follow the generator in jorv_asset_macros/src/lib.cpp token for token.

Usage: generate.py --out DIR --n N [--repo REPO]
"""

import argparse
import os
import pathlib
from dataclasses import dataclass, field

PATH = "jorv_asset"

MARKED_TYPES = [
    "Handle<Image>",
    "Option<Handle<Mesh>>",
    "Vec<Handle<Image>>",
    "[Handle<Mesh>; 2]",
    "UntypedAssetId",
]
PLAIN_TYPES = ["u32", "String", "f32", "Vec<u8>", "bool", "(u8, u16)", "Option<String>", "[f32; 4]"]


@dataclass
class Field:
    name: str | None  # None in a tuple struct or tuple variant
    ty: str
    marked: bool = False
    doc: str | None = None


@dataclass
class Variant:
    name: str
    style: str  # "unit", "tuple" or "named"
    fields: list[Field] = field(default_factory=list)


@dataclass
class Generics:
    params: str = ""  # as declared, defaults included: `'a, T: Clone + 'a = u8`
    impl_params: str = ""  # as the implementation head prints them: defaults left off
    args: str = ""  # the type's argument list: `'a, T`
    where: str = ""  # `where T: Default`, or empty


@dataclass
class TypeDef:
    name: str
    derive: str  # "Asset" or "VisitAssetDependencies"
    kind: str  # "struct" or "enum"
    style: str = "named"  # a struct's field style: "named", "tuple" or "unit"
    fields: list[Field] = field(default_factory=list)
    variants: list[Variant] = field(default_factory=list)
    generics: Generics = field(default_factory=Generics)


def shapes(i: int) -> TypeDef:
    """The i-th type: five shapes in turn; derives alternate, so every shape gets both."""
    derive = "Asset" if i % 2 == 0 else "VisitAssetDependencies"
    shape = i % 5
    if shape == 0:  # a named struct of 8 fields, 2 or 3 of them marked
        marked = {1, 4} if i % 3 else {0, 3, 6}
        fields = []
        for k in range(8):
            if k in marked:
                fields.append(Field(f"dep_{k}", MARKED_TYPES[(i + k) % len(MARKED_TYPES)], True))
            else:
                doc = f"Plain field {k}." if k == 2 else None
                fields.append(Field(f"field_{k}", PLAIN_TYPES[(i + k) % len(PLAIN_TYPES)], doc=doc))
        return TypeDef(f"Material{i}", derive, "struct", "named", fields)
    if shape == 1:  # a tuple struct, fields visited by position
        fields = [
            Field(None, MARKED_TYPES[i % len(MARKED_TYPES)], True),
            Field(None, PLAIN_TYPES[i % len(PLAIN_TYPES)]),
            Field(None, "Vec<Handle<Mesh>>", i % 3 == 0),
            Field(None, "f32"),
        ]
        return TypeDef(f"Model{i}", derive, "struct", "tuple", fields)
    if shape == 2:  # an enum of 6 variants, marked fields in some
        variants = [
            Variant("Empty", "unit"),
            Variant("Clip", "named", [Field("clip", "Handle<Image>", True), Field("volume", "f32")]),
            Variant("Pair", "tuple", [Field(None, "String"), Field(None, "Vec<Handle<Mesh>>", True)]),
            Variant("Inline", "tuple", [Field(None, "u32"), Field(None, "bool")]),
            Variant(
                "Layered",
                "named",
                [
                    Field("base", "Handle<Image>", True),
                    Field("overlay", "Option<Handle<Image>>", True),
                    Field("alpha", "f32"),
                ],
            ),
            Variant("Named", "named", [Field("label", "String")]),
        ]
        return TypeDef(f"Sound{i}", derive, "enum", variants=variants)
    if shape == 3:  # generic: a lifetime, a bounded type with a default, a const with a default
        generics = Generics(
            params="'a, T: Clone + 'a = u8, const N: usize = 3",
            impl_params="'a, T: Clone + 'a, const N: usize",
            args="'a, T, N",
            where="where T: Default",
        )
        fields = [
            Field("name", "&'a str"),
            Field("pages", "[Handle<T>; N]", True),
            Field("data", "&'a [T; N]"),
            Field("fallback", "Option<Handle<Image>>", True),
        ]
        return TypeDef(f"Atlas{i}", derive, "struct", "named", fields, generics=generics)
    # shape 4: a generic enum whose marked field has the parameter's type, bound by the user
    generics = Generics(
        params="'a, T",
        impl_params="'a, T",
        args="'a, T",
        where="where T: jorv_asset::VisitAssetDependencies + 'a",
    )
    variants = [
        Variant("None", "unit"),
        Variant("Borrowed", "tuple", [Field(None, "&'a T")]),
        Variant("Owned", "named", [Field("value", "T", True), Field("weight", "u32")]),
        Variant("Many", "tuple", [Field(None, "u8"), Field(None, "Vec<T>", True)]),
        Variant("Id", "tuple", [Field(None, "UntypedAssetId", True)]),
        Variant("Plain", "named", [Field("count", "usize")]),
    ]
    return TypeDef(f"Source{i}", derive, "enum", variants=variants, generics=generics)


def angle(text: str) -> str:
    return f"<{text}>" if text else ""


# ---- Rust source of the type definitions ----------------------------------------------------


def field_source(f: Field, named: bool, marks: bool) -> str:
    attrs = ""
    if f.doc:
        attrs += f"/// {f.doc}\n    "
    if f.marked and marks:  # the helper attribute exists only where a derive declares it
        attrs += "#[dependency] "
    return f"{attrs}pub {f.name}: {f.ty}" if named else f"{attrs}pub {f.ty}"


def variant_source(v: Variant, marks: bool) -> str:
    if v.style == "unit":
        return v.name
    if v.style == "tuple":
        inner = ", ".join(field_source(f, False, marks).replace("pub ", "", 1) for f in v.fields)
        return f"{v.name}({inner})"
    inner = ", ".join(field_source(f, True, marks).replace("pub ", "", 1) for f in v.fields)
    return f"{v.name} {{ {inner} }}"


def type_source(t: TypeDef, derive: str | None) -> str:
    lines = [f"/// Asset type {t.name}."]
    if derive:
        lines.append(f"#[derive({derive})]")
    marks = derive is not None
    g = t.generics
    head = f"pub {t.kind} {t.name}{angle(g.params)}"
    if t.kind == "enum":
        where = f" {g.where}" if g.where else ""
        body = ",\n    ".join(variant_source(v, marks) for v in t.variants)
        lines.append(f"{head}{where} {{\n    {body},\n}}")
    elif t.style == "tuple":
        inner = ", ".join(field_source(f, False, marks) for f in t.fields)
        where = f" {g.where}" if g.where else ""
        lines.append(f"{head}({inner}){where};")
    else:
        where = f" {g.where}" if g.where else ""
        body = ",\n    ".join(field_source(f, True, marks) for f in t.fields)
        lines.append(f"{head}{where} {{\n    {body},\n}}")
    return "\n".join(lines)


# ---- the implementations, as the derive writes them ------------------------------------------


def members(fields: list[Field]):
    """The members of the marked fields, numbered among all fields."""
    for k, f in enumerate(fields):
        if f.marked:
            yield f.name if f.name is not None else str(k)


def visit_call(argument: str) -> str:
    return f"{PATH}::VisitAssetDependencies::visit_dependencies({argument}, visit);"


def visitor_body(t: TypeDef) -> str | None:
    if t.kind == "struct":
        return " ".join(visit_call(f"&self.{m}") for m in members(t.fields))
    marked = [v for v in t.variants if any(f.marked for f in v.fields)]
    if not marked:
        return None
    arms = []
    for v in marked:
        ms = list(members(v.fields))
        patterns = " ".join(f"{m}: __self_{m}," for m in ms)
        calls = " ".join(visit_call(f"__self_{m}") for m in ms)
        arms.append(f"Self::{v.name} {{ {patterns} .. }} => {{ {calls} }}")
    return f"match self {{ {' '.join(arms)} , _ => {{}} }}"


def head(t: TypeDef, trait: str) -> str:
    g = t.generics
    where = f" {g.where}" if g.where else ""
    return f"impl{angle(g.impl_params)} {PATH}::{trait} for {t.name}{angle(g.args)}{where}"


def visitor_impl(t: TypeDef) -> str:
    body = visitor_body(t)
    visit = "visit" if body is not None else "_visit"
    return (
        f"{head(t, 'VisitAssetDependencies')} {{ fn visit_dependencies(&self, {visit}: &mut impl "
        f"::core::ops::FnMut({PATH}::UntypedAssetId)) {{ {body or ''} }} }}"
    )


def impl_text(t: TypeDef) -> str:
    if t.derive == "Asset":
        return f"{head(t, 'Asset')} {{}} {visitor_impl(t)}"
    return visitor_impl(t)


# ---- the crates -------------------------------------------------------------------------------

PRELUDE = """//! Generated benchmark crate: {n} asset types of mixed shapes ({form}).
#![allow(clippy::all)]

use jorv_asset::{{Handle, UntypedAssetId}};
{uses}
pub struct Image;
pub struct Mesh;

"""


def rust_string(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def floor_macros_source(types: list[TypeDef]) -> str:
    tables = {"Asset": [], "VisitAssetDependencies": []}
    for t in types:
        tables[t.derive].append(impl_text(t))
    out = [
        "//! Generated: derives that return precomputed implementations without reading their input.",
        "",
        "extern crate proc_macro;",
        "",
        "use proc_macro::TokenStream;",
        "use std::sync::atomic::{AtomicUsize, Ordering};",
        "",
    ]
    for derive, fn_name, table in [
        ("Asset", "derive_asset", "ASSET"),
        ("VisitAssetDependencies", "derive_asset_dependency_visitor", "VISITOR"),
    ]:
        texts = ",\n    ".join(rust_string(s) for s in tables[derive])
        out += [
            f"static {table}: &[&str] = &[\n    {texts},\n];",
            f"static NEXT_{table}: AtomicUsize = AtomicUsize::new(0);",
            "",
            f"#[proc_macro_derive({derive}, attributes(dependency))]",
            f"pub fn {fn_name}(_input: TokenStream) -> TokenStream {{",
            f"    let i = NEXT_{table}.fetch_add(1, Ordering::Relaxed);",
            f"    {table}[i % {table}.len()].parse().unwrap()",
            "}",
            "",
        ]
    return "\n".join(out)


def manifest(name: str, deps: dict[str, str], proc_macro: bool = False) -> str:
    lines = ["[package]", f'name = "{name}"', 'version = "0.1.0"', 'edition = "2021"', "publish = false"]
    if proc_macro:
        lines += ["", "[lib]", "proc-macro = true"]
    lines += ["", "[dependencies]"]
    lines += [f'{k} = {{ path = "{v}" }}' for k, v in deps.items()]
    return "\n".join(lines) + "\n"


def write(path: pathlib.Path, text: str) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text() != text:  # keep mtimes, so cargo keeps its builds
        path.write_text(text)


def generate(out: pathlib.Path, n: int, repo: pathlib.Path,
             build_override_opt: int | None = None) -> list[TypeDef]:
    """Writes the workspace; `build_override_opt` sets the opt-level that cargo builds proc
    macros with (an experiment: users get cargo's default, 0)."""
    types = [shapes(i) for i in range(n)]
    asset = os.path.relpath(repo / "tests/fixtures/jorv_asset", out / "x")
    workspace = '[workspace]\nresolver = "2"\nmembers = ["derive", "twin", "floor", "floor_macros"]\n'
    if build_override_opt is not None:
        workspace += f"\n[profile.dev.build-override]\nopt-level = {build_override_opt}\n"
    write(out / "Cargo.toml", workspace)
    forms = {
        "derive": ("use jorv_asset::{Asset, VisitAssetDependencies};\n", True),
        "twin": ("", False),
        "floor": ("use bench_floor_macros::{Asset, VisitAssetDependencies};\n", True),
    }
    for form, (uses, derives) in forms.items():
        deps = {"jorv_asset": asset}
        if form == "floor":
            deps["bench_floor_macros"] = "../floor_macros"
        write(out / form / "Cargo.toml", manifest(f"bench_{form}", deps))
        parts = [PRELUDE.format(n=n, form=form, uses=uses)]
        for t in types:
            parts.append(type_source(t, t.derive if derives else None))
            if not derives:
                parts.append(impl_text(t))
            parts.append("")
        write(out / form / "src/lib.rs", "\n".join(parts))
    write(out / "floor_macros/Cargo.toml", manifest("bench_floor_macros", {}, proc_macro=True))
    write(out / "floor_macros/src/lib.rs", floor_macros_source(types))
    return types


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, type=pathlib.Path)
    parser.add_argument("--n", required=True, type=int)
    default_repo = pathlib.Path(__file__).resolve().parents[2]
    parser.add_argument("--repo", type=pathlib.Path, default=default_repo)
    args = parser.parse_args()
    types = generate(args.out, args.n, args.repo.resolve())
    asset = sum(t.derive == "Asset" for t in types)
    print(f"{args.out}: {len(types)} types ({asset} Asset, {len(types) - asset} VisitAssetDependencies)")


if __name__ == "__main__":
    main()
