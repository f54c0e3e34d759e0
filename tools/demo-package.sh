#!/bin/sh
# The demo's installer package: acts like the client's real installer for
# the stub installer that downloads and runs it. It takes the switches
#   /I " " /S "FOLDER" /P "0|1" /O "0|1" /E "0|1"
# creates FOLDER with a stand-in client program, records the switches it got
# in FOLDER/install-switches.txt, registers installDir and Version with the
# registry tool, and exits 0 (1 for a missing or relative folder).
#
# This file is a template: tools/demo_services.py and the end-to-end tests
# put in the values between at-signs, then sign the result, which appends
# binary data after the last line; the shell never reads that far because
# the script always ends with exit.
registry_tool='@REGISTRY_TOOL@'
version='@VERSION@'
client_name='@CLIENT_NAME@'

folder= viewer= office= explorer=
while [ $# -gt 0 ]; do
  case $1 in
    /I) shift ;;
    /S) folder=$2; shift ;;
    /P) viewer=$2; shift ;;
    /O) office=$2; shift ;;
    /E) explorer=$2; shift ;;
  esac
  [ $# -gt 0 ] && shift
done

case $folder in
  /*) ;;
  *) echo "demo package: no absolute install folder" >&2; exit 1 ;;
esac
mkdir -p "$folder" || exit 5
[ -w "$folder" ] || exit 3

printf '/S=%s\n/P=%s\n/O=%s\n/E=%s\n' "$folder" "$viewer" "$office" "$explorer" \
  > "$folder/install-switches.txt" || exit 3
cat > "$folder/$client_name" <<CLIENT || exit 3
#!/bin/sh
echo "$client_name $version (demo client)"
CLIENT
chmod 755 "$folder/$client_name"

"$registry_tool" set-wide 'Software\Tarvo\TarvoOrvistel' installDir "$folder" || exit 4
"$registry_tool" set-string 'Software\Tarvo\TarvoOrvistel' Version "$version" || exit 4
exit 0
