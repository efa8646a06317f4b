#!/bin/bash
# Fetches the corpus of real resource files that the corpus tests and
# measure_corpus.sh run over: Debian packages unpacked into a cache folder
# outside the repository, and images of every format the 3D engine reads
# written by ImageMagick and netpbm (installed when missing).
#   tests/resources/fetch_corpus.sh [CACHE]     (default $QUARVEL_CORPUS or
#                                               ~/.cache/quarvel-corpus)
# Writes CACHE/images.txt, CACHE/fonts.txt and CACHE/meshes.txt: one file a
# line.
set -euo pipefail

CACHE="${1:-${QUARVEL_CORPUS:-$HOME/.cache/quarvel-corpus}}"
mkdir -p "$CACHE/debs" "$CACHE/packages" "$CACHE/generated"
CACHE="$(cd "$CACHE" && pwd)"

# Image test suites, sample media and data packages.
IMAGE_PACKAGES=(
  libirrlicht-doc             # the engine's own sample media and fonts
  gdk-pixbuf-tests            # test images, valid and broken
  libsdl2-image-tests         # one file of each format it reads
  golang-golang-x-image-dev   # BMP test images
  golang-1.19-src             # PNG suite, BMP, JPEG, GIF test images
)
# Models of every mesh format the engine reads.
MESH_PACKAGES=(assimp-testmodels)
# Source packages whose sample data the binary packages leave out (the
# engine's own XML font).
SOURCE_PACKAGES=(irrlicht)

need() { command -v "$1" >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq "$2" >/dev/null; }; }

fetch() {
  local pkg="$1"
  [ -e "$CACHE/packages/$pkg/.done" ] && return 0
  (cd "$CACHE/debs" && apt-get download -qq "$pkg" 2>/dev/null)
  local deb
  deb="$(ls "$CACHE/debs/${pkg}_"*.deb | head -n 1)"
  mkdir -p "$CACHE/packages/$pkg"
  dpkg-deb -x "$deb" "$CACHE/packages/$pkg"
  touch "$CACHE/packages/$pkg/.done"
}

# Source packages through a list of source archives of the cache's own,
# leaving the machine's apt setup as it is.
fetch_source() {
  local pkg="$1" apt="$CACHE/apt"
  [ -e "$CACHE/sources/$pkg/.done" ] && return 0
  mkdir -p "$apt/lists/partial" "$CACHE/sources/$pkg"
  local suite
  suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  echo "deb-src http://deb.debian.org/debian $suite main" > "$apt/sources.list"
  local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
              -o "Dir::State::Lists=$apt/lists")
  [ -e "$apt/lists/.done" ] || { apt-get "${opts[@]}" update -qq && touch "$apt/lists/.done"; }
  (cd "$CACHE/sources/$pkg" && apt-get "${opts[@]}" source --download-only -qq "$pkg" 2>/dev/null &&
     for t in ./*.orig.tar.*; do tar xf "$t"; done)
  touch "$CACHE/sources/$pkg/.done"
}

for pkg in "${IMAGE_PACKAGES[@]}" "${MESH_PACKAGES[@]}"; do fetch "$pkg"; done
for pkg in "${SOURCE_PACKAGES[@]}"; do fetch_source "$pkg"; done

# Written by the tools: every depth and compression of every format.
generate() {
  local out="$CACHE/generated"
  [ -e "$out/.done" ] && return 0
  need magick imagemagick 2>/dev/null || need convert-im6.q16 imagemagick
  need pnmtopng netpbm
  local im=convert-im6.q16
  command -v magick >/dev/null 2>&1 && im=magick
  local src="$out/source.ppm"
  $im -size 37x23 -seed 7 plasma:fractal -depth 8 "$src" 2>/dev/null || $im -size 37x23 gradient:red-blue -depth 8 "$src"
  local grey="$out/grey.pgm" small="$out/small.ppm"
  $im "$src" -colorspace Gray "$grey"
  $im "$src" -resize 16x16! "$small"
  for s in "$src" "$small"; do
    local b; b="$(basename "$s" .ppm)"
    $im "$s" -type Bilevel "BMP3:$out/${b}_1.bmp"
    $im "$s" -colors 16 "BMP3:$out/${b}_4.bmp"
    $im "$s" -colors 16 -compress RLE "BMP3:$out/${b}_4rle.bmp"
    $im "$s" -colors 200 "BMP3:$out/${b}_8.bmp"
    $im "$s" -colors 200 -compress RLE "BMP3:$out/${b}_8rle.bmp"
    $im "$s" -define bmp:subtype=RGB555 "BMP:$out/${b}_16.bmp"
    $im "$s" -define bmp:subtype=RGB565 "BMP:$out/${b}_16_565.bmp"
    $im "$s" -type TrueColor "BMP3:$out/${b}_24.bmp"
    $im "$s" -alpha set -type TrueColorAlpha "BMP3:$out/${b}_32.bmp"
    $im "$s" "BMP:$out/${b}_v5.bmp"
    $im "$s" "$out/${b}.tga"
    $im "$s" -compress RLE "$out/${b}_rle.tga"
    $im "$s" -colors 200 -type Palette "$out/${b}_mapped.tga"
    $im "$s" -colorspace Gray "$out/${b}_grey.tga"
    $im "$s" -alpha set "$out/${b}_alpha.tga"
    $im "$s" "$out/${b}.pcx"
    $im "$s" -colors 200 -type Palette "$out/${b}_8.pcx"
    $im "$s" -type Bilevel "$out/${b}_1.pcx"
    $im "$s" "$out/${b}.sgi"
    $im "$s" -compress RLE "$out/${b}_rle.sgi"
    $im "$s" "SGI:$out/${b}.rgb"
    $im "$s" -colorspace Gray "SGI:$out/${b}.bw"
    $im "$s" "$out/${b}.psd"
    $im "$s" -compress RLE "$out/${b}_rle.psd"
    $im "$s" -alpha set "$out/${b}_alpha.psd"
    $im "$s" -compress none "$out/${b}_plain.ppm"
    $im "$s" -colorspace Gray -compress none "$out/${b}_plain.pgm"
    $im "$s" -type Bilevel -compress none "$out/${b}_plain.pbm"
    $im "$s" -type Bilevel "$out/${b}.pbm"
    $im "$s" "$out/${b}.pgm"
    $im "$s" -depth 16 "$out/${b}_16.ppm"
    $im "$s" -quality 80 "$out/${b}.jpg"
    $im "$s" -interlace Plane "$out/${b}_progressive.jpg"
    $im "$s" -colorspace Gray "$out/${b}_grey.jpg"
    $im "$s" -colorspace CMYK "$out/${b}_cmyk.jpg"
    $im "$s" "$out/${b}.png"
    $im "$s" -alpha set "PNG32:$out/${b}_rgba.png"
    $im "$s" -colors 50 "PNG8:$out/${b}_palette.png"
    $im "$s" -colorspace Gray "PNG:$out/${b}_grey.png"
    $im "$s" -depth 16 "PNG48:$out/${b}_16.png"
    $im "$s" -interlace PNG "$out/${b}_interlaced.png"
  done
  pnmtopng "$src" > "$out/netpbm.png"
  pamtotga -cmap <(ppmquant 100 "$src" 2>/dev/null) > "$out/netpbm_mapped.tga" 2>/dev/null || true
  ppmtopcx "$src" > "$out/netpbm.pcx" 2>/dev/null || true
  pnmtosgi "$src" > "$out/netpbm.sgi" 2>/dev/null || true
  ppmtobmp -bpp 24 "$src" > "$out/netpbm_24.bmp" 2>/dev/null || true
  pgmtopbm "$grey" > "$out/netpbm.pbm" 2>/dev/null || true
  pnmtoplainpnm "$grey" > "$out/netpbm_plain.pgm" 2>/dev/null || true
  # Forms the tools do not write: RLE4 with absolute runs and deltas, and
  # 16-bit BMPs without bit fields, of odd and even width.
  /usr/bin/python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def bmp(name, w, h, bits, compression, palette, data):
    off = 54 + len(palette)
    head = struct.pack('<2sIHHIIiiHHIIiiII', b'BM', off + len(data), 0, 0, off, 40, w, h, 1, bits,
                       compression, len(data), 2835, 2835, 0, 0)
    open(f'{out}/{name}', 'wb').write(head + palette + data)
pal16 = b''.join(bytes((17 * i, 255 - 17 * i, (40 * i) & 255, 0)) for i in range(16))
def rle4(w, h, seed):
    s = bytearray()
    for y in range(h):
        x = 0
        if y == h // 2:  # an empty line and a delta: those pixels stay unwritten
            s += bytes((0, 0))
            continue
        if y == h // 2 + 1:
            s += bytes((0, 2, 3, 0))
            x = 3
        while x < w:
            n = min(w - x, 3 + (x * 7 + y * 5 + seed) % 9)
            if (x + y + seed) % 3:
                s += bytes((n, ((x + y) % 16) << 4 | (x * 3 + y) % 16))
            elif n >= 3:
                raw = [(x + i * 5 + y + seed) % 16 for i in range(n)]
                packed = bytes(raw[i] << 4 | (raw[i + 1] if i + 1 < n else 0) for i in range(0, n, 2))
                s += bytes((0, n)) + packed + (b'\0' if len(packed) % 2 else b'')
            else:
                s += bytes((n, 0x12))
            x += n
        s += bytes((0, 0))
    return bytes(s) + bytes((0, 1))
for w, h, seed in ((37, 23, 0), (16, 16, 1), (64, 9, 2)):
    bmp(f'python_{w}x{h}_4rle.bmp', w, h, 4, 2, pal16, rle4(w, h, seed))
for w, h in ((37, 23), (16, 16), (1, 5)):
    stride = (2 * w + 3) // 4 * 4
    rows = b''.join(b''.join(struct.pack('<H', (x * 997 + y * 31) & 0x7FFF) for x in range(w)).ljust(stride, b'\0')
                    for y in range(h))
    bmp(f'python_{w}x{h}_16.bmp', w, h, 16, 0, b'', rows)
PY
  touch "$out/.done"
}
generate

find "$CACHE/packages" "$CACHE/sources" "$CACHE/generated" -type f -size -64M \
  \( -iname '*.bmp' -o -iname '*.png' -o -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.tga' \
     -o -iname '*.ppm' -o -iname '*.pgm' -o -iname '*.pbm' -o -iname '*.pnm' -o -iname '*.pcx' \
     -o -iname '*.psd' -o -iname '*.sgi' -o -iname '*.rgb' -o -iname '*.rgba' -o -iname '*.bw' \
     -o -iname '*.int' -o -iname '*.inta' -o -iname '*.wal' -o -iname '*.lmp' \) | sort > "$CACHE/images.txt"
# XML fonts, in bytes or UTF-16 ('<font' or its UTF-16 form).
find "$CACHE/packages" "$CACHE/sources" -type f -iname '*.xml' -print0 |
  xargs -0 -r grep -l -a -P -e '<font|<\x00f\x00o\x00n\x00t' 2>/dev/null | sort > "$CACHE/fonts.txt" || true
# Image fonts: the engine's own.
find "$CACHE/packages" "$CACHE/sources" -type f -iname 'font*.bmp' -o -iname 'font*.png' |
  sort >> "$CACHE/fonts.txt"
find "$CACHE/packages" -type f -size -64M \
  \( -iname '*.obj' -o -iname '*.3ds' -o -iname '*.b3d' -o -iname '*.dae' -o -iname '*.irrmesh' \
     -o -iname '*.lwo' -o -iname '*.md2' -o -iname '*.ms3d' -o -iname '*.ply' -o -iname '*.stl' \
     -o -iname '*.x' \) | sort > "$CACHE/meshes.txt"
echo "$(wc -l < "$CACHE/images.txt") images, $(wc -l < "$CACHE/fonts.txt") fonts," \
  "$(wc -l < "$CACHE/meshes.txt") meshes in $CACHE"
