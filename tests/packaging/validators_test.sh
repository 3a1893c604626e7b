#!/usr/bin/env bash
# The installed desktop entry and AppStream metainfo pass their validators, and they name the
# installed program, icon and desktop id.
#   validators_test.sh STAGE
set -euo pipefail
stage=$1
share=$stage/usr/share
id=example.quorvex.Quorvex
desktop=$share/applications/$id.desktop
metainfo=$share/metainfo/$id.metainfo.xml
fail=0

desktop-file-validate "$desktop" || { echo "desktop-file-validate failed on $desktop"; fail=1; }
appstreamcli validate --no-net --pedantic "$metainfo" ||
  { echo "appstreamcli validate failed on $metainfo"; fail=1; }

icon=$(sed -n 's/^Icon=//p' "$desktop")
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ "$icon" = "$id" ] || { echo "the desktop entry's icon is '$icon', not $id"; fail=1; }
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] ||
  { echo "no scalable icon $icon.svg installed"; fail=1; }
[ -x "$stage/usr/bin/$exec_name" ] || { echo "Exec=$exec_name is not an installed program"; fail=1; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  { echo "the metainfo does not launch $id.desktop"; fail=1; }
exit "$fail"
