#!/bin/sh
# Runs one compile, the command being the arguments, and adds to its errors what the compiler
# cannot know. Builds compile a target's sources in batches (CMake's unity builds, see
# CompiledTargets.cmake): a batch file includes up to sixteen of them and is compiled as one.
# When two files of a batch each define a name for themselves alone (in an anonymous namespace,
# or static) with the same spelling, the compiler sees one name defined twice, names both places
# and says nothing of batches; this says which files form the batch and what to do.
exec 3>&1
errors=$("$@" 2>&1 1>&3 3>&-)
status=$?
exec 3>&-
if [ -n "$errors" ]; then
  printf '%s\n' "$errors" >&2
fi
[ "$status" -eq 0 ] && exit 0

batch=
for argument; do
  case $argument in
    */Unity/unity_*) batch=$argument ;;
  esac
done
clash='redefinition of|conflicting declaration|previous(ly)? (defined|definition|declaration)|ambiguating new declaration|differ only in their return type|is ambiguous'
if [ -n "$batch" ] && [ -f "$batch" ] && printf '%s\n' "$errors" | grep -qE "$clash"; then
  {
    echo "note: the files of this batch ($batch) are compiled as one:"
    sed -n 's/^#include "\(.*\)"$/  \1/p' "$batch"
    echo "A name that two of them define for themselves alone, in an anonymous namespace or as static,"
    echo "is defined twice in the batch; the places the compiler named:"
    printf '%s\n' "$errors" | grep -E "^[^ :]+:[0-9]+:[0-9]+: (error|note): .*($clash)" | cut -d: -f1,2 | sort -u |
      sed 's/^/  /'
    echo "Give each a name that says what it does, or define it once in a header that both include"
    echo "(for tests: tests/support/). The batches: cmake/CompiledTargets.cmake."
  } >&2
fi
exit "$status"
