#!/usr/bin/env bash
# tessary-gallery end to end: a smash.log written by scripted games in the data folder, the gallery
# made with the defaults, the page loaded in headless Chromium (smashes best first, every picture
# loads, nothing from the network, a screenshot), --top, and a damaged log.
# Usage: gallery.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
shots="${TESSARY_SHOTS:-$e2e_dir}"
gallery="$e2e_build/tessary-gallery"
[ -x "$gallery" ] || e2e_fail "no $gallery"

export XDG_DATA_HOME="$e2e_dir/data"
data="$XDG_DATA_HOME/tessary"
mkdir -p "$data"
cd "$data"
smashes=$("$e2e_build/e2e_gallery" 4)
[ "$smashes" -gt 20 ] || e2e_fail "only $smashes smashes were logged"

# Defaults: the data folder's smash.log, the gallery beside it; the data files are found beside the
# program, since this folder has none.
cd "$e2e_dir"
"$gallery" 2>gallery.err || e2e_fail "tessary-gallery failed: $(cat gallery.err)"
page="$data/gallery/index.html"
[ -s "$page" ] || e2e_fail "no index.html"
grep -q "drew smash $smashes of $smashes" gallery.err || e2e_fail "no progress line: $(cat gallery.err)"
[ "$(ls "$data"/gallery/smash-*.png | wc -l)" -eq "$smashes" ] || e2e_fail "not one strip per smash"
if grep -Eiq '(src|href)="(https?:)?//' "$page"; then e2e_fail "the page refers to the network"; fi
# The page speaks to the player: its heading, and each smash counted among the player's own.
grep -q '<h1><span class="bybest">Your best smashes</span>' "$page" || e2e_fail "no heading 'Your best smashes'"
grep -q 'your 1st smash' "$page" || e2e_fail "the first smash is not called 'your 1st smash'"
if grep -q 'of the log' "$page"; then e2e_fail "the page counts smashes in the log's words"; fi

browser() {
  local profile
  profile="$(mktemp -d "$e2e_dir/profile.XXXXXX")"
  timeout 180 /usr/bin/chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" "$@" 2>>"$e2e_dir/chromium.log"
}

# The smashes as the browser sees them: best first, as many as were logged.
browser --dump-dom "file://$page" >dom.html || e2e_fail "chromium --dump-dom failed"
grep -o 'data-total="[0-9]*"' dom.html | grep -o '[0-9]*' >totals
[ "$(wc -l <totals)" -eq "$smashes" ] || e2e_fail "the page lists $(wc -l <totals) smashes, not $smashes"
sort -rn totals | cmp -s - totals || e2e_fail "the smashes are not best first"

# Every picture loads: a copy of the page loads its pictures at once and reports them on load.
check="$data/gallery/check.html"
sed 's/loading="lazy"/loading="eager"/' "$page" >"$check"
cat >>"$check" <<'JS'
<script>
window.addEventListener('load', function () {
  var imgs = document.images, ok = 0;
  for (var i = 0; i < imgs.length; i++)
    if (imgs[i].complete && imgs[i].naturalWidth > 0) ok++;
  var p = document.createElement('pre');
  p.id = 'imagecheck';
  p.textContent = 'images ' + ok + ' of ' + imgs.length + ' loaded';
  document.body.appendChild(p);
});
</script>
JS
browser --dump-dom "file://$check" >check.dom || e2e_fail "chromium could not load the check page"
grep -q "images $smashes of $smashes loaded" check.dom || e2e_fail "not every picture loads: $(grep -o 'images [0-9]* of [0-9]* loaded' check.dom)"

# A look at the page: the first smash's strip shows gems.
browser --window-size=1400,1800 --screenshot="$shots/gallery-page.png" "file://$page" >/dev/null ||
  e2e_fail "no screenshot"
above "$(share "$shots/gallery-page.png" 800x900+100+250 'r>0.5&&g<0.35&&b<0.35')" 0.01 || e2e_fail "no red gems on the page"
above "$(share "$shots/gallery-page.png" 800x900+100+250 'b>0.6&&r<0.4')" 0.005 || e2e_fail "no blue or cyan gems on the page"
echo "page screenshot: $shots/gallery-page.png"

# --top keeps the best; the played order is the second view.
"$gallery" --top 3 --out top "$data/smash.log" 2>/dev/null || e2e_fail "--top failed"
[ "$(grep -c '<article' top/index.html)" -eq 3 ] || e2e_fail "--top 3 does not list 3 smashes"
head -n 3 totals | tr '\n' ' ' >best3
grep -o 'data-total="[0-9]*"' top/index.html | grep -o '[0-9]*' | tr '\n' ' ' | cmp -s - best3 ||
  e2e_fail "--top 3 are not the three best"
grep -q 'href="#played"' top/index.html || e2e_fail "no view in the order played"

# A damaged log: a record in the middle overwritten and the last one cut off; the rest is drawn.
size=$(stat -c %s "$data/smash.log")
cp "$data/smash.log" damaged.log
printf '\377\377\377\377\377\377\377\377' | dd of=damaged.log bs=1 seek=$((size / 2)) conv=notrunc status=none
truncate -s $((size - 100)) damaged.log
"$gallery" --out damaged damaged.log 2>damaged.err || e2e_fail "a damaged log stopped the gallery"
grep -q "damaged record" damaged.err || e2e_fail "no message for the damaged record: $(cat damaged.err)"
grep -q "cut off" damaged.err || e2e_fail "no message for the cut-off record"
grep -q "could not be read" damaged/index.html || e2e_fail "the page does not say what was skipped"
n=$(grep -c '<article' damaged/index.html)
[ "$n" -ge $((smashes - 3)) ] || e2e_fail "only $n of $smashes smashes survive the damage"

# A missing log is a clear error.
if "$gallery" --out none "$e2e_dir/nothing.log" 2>missing.err; then e2e_fail "a missing log succeeded"; fi
grep -q "cannot read" missing.err || e2e_fail "no message for a missing log"
echo "gallery e2e passed"
