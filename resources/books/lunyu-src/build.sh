#!/usr/bin/env bash
# Rebuilds ../lunyu.epub (EPUB 2 with a table of contents, a picture and a footnote).
set -euo pipefail
cd "$(dirname "$0")"
pandoc lunyu.md -t epub2 --toc --resource-path=. -o ../lunyu.epub
