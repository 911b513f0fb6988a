#!/usr/bin/env bash
# Sets everything up on a fresh machine and runs the updater against local demo servers: builds,
# publishes a demonstration catalogue, serves it as the three update servers on 127.0.0.1-127.0.0.4,
# installs a copy of the updater pointed at them (with some products already installed, partly
# outdated), and opens the window. Without a display it runs under Xvfb, saves a screenshot and says
# where.
#   DEMO_LANGUAGE=0..5   interface language of the demo (0 English ... 4 Korean, 5 Greek)
#   DEMO_SECONDS=N       how long the window stays open without a display (default 6)
#   DEMO_ACTION=check    the window opens its product list, picks DEMO_PRODUCT and checks it
#   DEMO_ACTION=download ... and then downloads the outdated files and checks again; each stage
#                        is saved as a screenshot in build/demo/shots
#   DEMO_ACTION=fullzip  ... the same with "Full ZIP (all files)" ticked: the product's archive is
#                        downloaded, checked, extracted and installed, with a screenshot of the
#                        rows waiting, being extracted and installed
#   DEMO_PRODUCT=NAME    the product DEMO_ACTION picks (default "Mistwood - Herb gathering";
#                        "Kestrovan(en)" is the bot)
#   DEMO_ACTION=selfupdate  a newer build of the updater and the update helper are published; the
#                        window offers the update, downloads it, and the helper replaces the
#                        installed updater and starts the new build; screenshots of the offer, the
#                        download and the new build's window
#   DEMO_SIGNED=1        make a minisign key pair, sign the manifests with it and pin its public
#                        key in the demo's deployment.xml
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel --target qelbix_updater qelbix_update update_helper update-server publish-catalogue demo-driver

demo=$root/build/demo
rm -rf "$demo/source" "$demo/content" "$demo/keys" "$demo/install" "$demo/shots" "$demo/cache"
mkdir -p "$demo/install/Settings" "$demo/logs"
signing=()
signing_key_xml=""
if [ "${DEMO_SIGNED:-0}" = 1 ]; then
  # A key without a password, for the demo only; a publisher protects a real key with one.
  mkdir -p "$demo/keys"
  minisign -G -W -p "$demo/keys/demo.pub" -s "$demo/keys/demo.key" >/dev/null
  signing=(--sign-key "$demo/keys/demo.key")
  signing_key_xml="  <signing-key>$(sed -n 2p "$demo/keys/demo.pub")</signing-key>"
  echo "demo: manifests signed with the key in $demo/keys/demo.pub"
fi
build/tools/publisher/publish-catalogue --demo --source "$demo/source" --content "$demo/content" "${signing[@]}"
if [ "${DEMO_ACTION:-}" = selfupdate ]; then
  # The "newer" build is this build with a line appended: its checksum differs, it runs the same.
  cp "build/bin/QelbixNet Updater" "$demo/source/updater/QelbixNet Updater"
  printf '\nQELBIX-DEMO-NEWER-BUILD\n' >> "$demo/source/updater/QelbixNet Updater"
  cp build/bin/updater "$demo/source/updater/updater"
  build/tools/publisher/publish-catalogue --source "$demo/source" --content "$demo/content" "${signing[@]}"
fi

# Installed already: the bot and two script products, some of their files outdated or missing, so
# that the start-up marks them and a check lists the files to download.
install_product() {  # source folder, then files to change, then "--" and files to leave out
  local from=$1; shift
  cp -r "$from/." "$demo/install/"
  rm -f "$demo/install/news.txt"
  local leave=0
  for file in "$@"; do
    if [ "$file" = "--" ]; then leave=1; continue; fi
    if [ $leave = 1 ]; then rm -f "$demo/install/$file"; else printf 'an older version\n' > "$demo/install/$file"; fi
  done
}
install_product "$demo/source/bot" engine.dll -- data/maps.bin
install_product "$demo/source/scripts/Mistwood - Herb gathering" mistwood.dll -- routes/forest.txt
install_product "$demo/source/scripts/Pellix - Smart looting"

build/tools/update-server/update-server --root "$demo/content" > "$demo/logs/update-server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/.* port \([0-9]*\)$/\1/p' "$demo/logs/update-server.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "demo: the update server did not start; see $demo/logs/update-server.log" >&2; exit 1; }
echo "demo: update servers on 127.0.0.1-127.0.0.4 port $port, content in $demo/content"

app="$demo/install/QelbixNet Updater"
cp "build/bin/QelbixNet Updater" "$app"
cp build/bin/qelbix-update "$demo/install/qelbix-update"
cat > "$demo/install/deployment.xml" <<XML
<deployment port="$port">
  <host role="scripts-server1">127.0.0.1</host>
  <host role="bot-server1">127.0.0.2</host>
  <host role="server2">127.0.0.3</host>
  <host role="server3">127.0.0.4</host>
  <link role="website">http://127.0.0.1:$port</link>
$signing_key_xml
</deployment>
XML
language=${DEMO_LANGUAGE:-}
if [ -n "$language" ]; then
  cat > "$demo/install/Settings/updaterConfig.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<config><products/><preferences><setting section="Interface" name="Language" value="$language"/></preferences></config>
XML
fi
export LOCALAPPDATA="$demo/appdata"
# The full ZIP's work folders, below the demo like everything else it writes.
export XDG_CACHE_HOME="$demo/cache"

action=${DEMO_ACTION:-}
if [ "$action" = selfupdate ]; then
  driver=(build/tools/demo-driver/demo-driver --install "$demo/install" --shots "$demo/shots" --action selfupdate)
  log="$LOCALAPPDATA/QelbixUpdater/diagnostics.log"
  rm -f "$log"
  echo "demo: the window finds the newer updater and installs it"
  # The driver ends when the helper takes over; the new build then starts with its readiness
  # switch. Its window is shot once it has signalled, and then closed.
  run_update='
    "$1" --install "$2" --shots "$3" --action selfupdate
    for _ in $(seq 1 600); do grep -q "update helper: update finished" "$4" 2>/dev/null && break; sleep 0.1; done
    sleep 1
    import -window root "$3/3-new-build.png"
    pid=$(sed -n "s/.*update helper: the new build runs as process \([0-9]*\).*/\1/p" "$4" | tail -1)
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    true'
  if [ -n "${DISPLAY:-}" ]; then
    bash -c "$run_update" demo "${driver[0]}" "$demo/install" "$demo/shots" "$log"
  else
    xvfb-run -a -s "-screen 0 900x720x24" bash -c "$run_update" demo "${driver[0]}" "$demo/install" "$demo/shots" "$log"
  fi
  if grep -q "self-update ready" "$log"; then
    echo "demo: the updater replaced itself; the new build signalled that it runs"
  else
    echo "demo: the self-update did not finish; see $log" >&2
  fi
  echo "demo: screenshots of each stage are in $demo/shots"
  exit 0
fi
if [ -n "$action" ]; then
  product=${DEMO_PRODUCT:-Mistwood - Herb gathering}
  driver=(build/tools/demo-driver/demo-driver --install "$demo/install" --shots "$demo/shots" --action "$action" --product "$product")
  echo "demo: the window picks \"$product\" and runs \"$action\""
  if [ -n "${DISPLAY:-}" ]; then
    "${driver[@]}"
  else
    xvfb-run -a -s "-screen 0 900x720x24" "${driver[@]}"
  fi
  echo "demo: screenshots of each stage are in $demo/shots"
  echo "demo: the diagnostics log is in $LOCALAPPDATA/QelbixUpdater/diagnostics.log"
  exit 0
fi

if [ -n "${DISPLAY:-}" ]; then
  echo "demo: starting the updater; close its window to end the demo"
  "$app" --skip-self-update
else
  shot="$demo/screenshot${language:+-lang$language}.png"
  seconds=${DEMO_SECONDS:-6}
  echo "demo: no display; running under Xvfb for ${seconds}s"
  xvfb-run -a -s "-screen 0 900x720x24" bash -c '
    "$1" --skip-self-update & app=$!
    sleep "$2"
    import -window root "$3"
    kill $app 2>/dev/null; wait $app 2>/dev/null || true
  ' demo "$app" "$seconds" "$shot"
  echo "demo: screenshot saved to $shot"
  echo "demo: the diagnostics log is in $LOCALAPPDATA/QelbixUpdater/diagnostics.log"
fi
