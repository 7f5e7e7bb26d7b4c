#!/bin/sh
# Turns the flat SVG sources in src/ into the @2x PNGs the application ships
# (Quorvina.bundle/Images). Run after changing a source; the PNGs are
# committed. Needs rsvg-convert (librsvg2-bin).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../Quorvina.bundle/Images"
for svg in "$here"/src/*.svg; do
  name=$(basename "$svg" .svg)
  rsvg-convert -o "$out/$name@2x.png" "$svg"
done
