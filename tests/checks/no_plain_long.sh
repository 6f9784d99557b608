#!/usr/bin/env bash
# Fails when an interface header declares anything with a plain `long` (comments and string
# literals aside). Interface headers: every header of platform/*/include, globalinclude and
# dataservices/dataserviceinclude, and the module's own automation interface header.
set -u
root=${1:-.}
status=0
while IFS= read -r -d '' f; do
  hits=$(sed -e 's://.*$::' -e 's:"[^"]*"::g' "$f" | grep -nE '(^|[^[:alnum:]_])long([^[:alnum:]_]|$)')
  if [ -n "$hits" ]; then
    printf '%s:\n%s\n' "$f" "$hits"
    status=1
  fi
done < <(find "$root/platform" "$root/globalinclude" "$root/dataservices" \
              -path '*/include/*' -name '*.h' -print0 -o -path "$root/globalinclude/*" -name '*.h' -print0 \
              -o -path "$root/dataservices/dataserviceinclude/*" -name '*.h' -print0 \
              -o -path "$root/dataservices/lmdbpfdsvcs/lmdbpfdsvcs.h" -print0 2>/dev/null)
[ $status -eq 0 ] && echo "no plain long in interface headers"
exit $status
