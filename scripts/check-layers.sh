#!/usr/bin/env bash
# Fails when an #include in src/ crosses a layer the wrong way, or when a
# folder above src/platform/ includes a POSIX or ncurses header.
# docs/layers.md draws the layers; the table below is the same drawing.
# tests/, bench/ and fuzz/ sit on top of everything and are not checked.
set -euo pipefail
cd "$(dirname "$0")/.."

# Folder: the folders its files may include besides its own.
declare -A may_include=(
  [platform]=""
  [variant]=""
  [problem]="platform variant"
  [engine]="platform variant problem"
  [tui]="platform variant"
  [files]="platform variant problem engine tui"
  [editors]="platform variant problem engine tui files"
  [screens]="platform variant problem engine tui files"
  [program]="platform variant problem engine tui files editors screens"
  [shell]="platform variant problem engine tui files editors screens program"
  [utility]="platform variant problem engine tui files editors screens program"
  [velnor]="platform"
)

# System headers that only the platform layer may include: POSIX, Linux and
# the terminal library.
system_only='^(unistd|fcntl|dirent|termios|signal|spawn|poll|pwd|grp|glob|dlfcn|pthread|sched|semaphore|strings|langinfo|libgen|fnmatch|utime|wordexp|syslog|curses|ncurses|term|ncursesw/.*|sys/.*|arpa/.*|netinet/.*|linux/.*)\.h$'

status=0
while IFS= read -r -d '' file; do
  from=${file#src/}
  from=${from%%/*}
  if [[ -z ${may_include[$from]+set} ]]; then
    echo "$file: the folder src/$from/ has no place in the layers (scripts/check-layers.sh)" >&2
    status=1
    continue
  fi
  line_number=0
  while IFS= read -r line; do
    line_number=$((line_number + 1))
    if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target=${BASH_REMATCH[1]}
      to=${target%%/*}
      [[ $target == */* ]] || continue  # a header beside the file
      [[ $to == "$from" ]] && continue
      if [[ " ${may_include[$from]} " != *" $to "* ]]; then
        echo "$file:$line_number: src/$from/ may not include $target" >&2
        status=1
      fi
    elif [[ $from != platform && $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      if [[ $header =~ $system_only ]]; then
        echo "$file:$line_number: only src/platform/ may include <$header>" >&2
        status=1
      fi
    fi
  done <"$file"
done < <(find src -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [[ $status -eq 0 ]]; then
  echo "Layers: every include in src/ goes down."
fi
exit $status
