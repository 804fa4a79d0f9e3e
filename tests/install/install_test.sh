#!/bin/sh
# Installs the build into a temporary prefix, moves the prefix elsewhere and
# runs the installed tools there: they find the modules without any setting
# and without the build folder. The installed headers compile on their own.
# Arguments: the cmake program, the build folder, the C++ compiler.
set -eu
cmake="$1"; build="$2"; cxx="$3"
work=$(mktemp -d /tmp/lumaset-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
export LUMASET_HKCU="$work/user.xml" LUMASET_HKLM="$work/machine.xml"
"$cmake" --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
prefix="$work/moved"
cd "$work"
env -u LD_LIBRARY_PATH "$prefix/bin/lumaset-render" --list > list.txt
grep -q ' Tint  *Tint.so  *filter  *yes' list.txt || { cat list.txt; exit 1; }
env -u LD_LIBRARY_PATH "$prefix/bin/lumaset-demo" demo > demo.txt
env -u LD_LIBRARY_PATH "$prefix/bin/lumaset-render" --quiet --param 1=0.9 "Soft Focus" demo/source.png out.png > out.txt
[ "$(cat out.txt)" = out.png ] && [ -s out.png ] || { cat out.txt; exit 1; }
printf '#include "HostInterfaces.h"\n#include "CustomUI.h"\n#include "PluginEntry.h"\nusing StartupFn = int (*)(IHvpHost*);\nint main() { StartupFn entry = &Startup; return entry(nullptr) + Shutdown(); }\n' > host.cpp
"$cxx" -std=c++20 -c -o host.o -Wall -Wextra -Werror -I"$prefix/include/lumaset" host.cpp
echo "installed, moved and rendered through $prefix"
