# glimmerfall-render on models and options it cannot use: each gives one
# line on standard error naming the problem and status 2, within seconds
# (a FIFO never holds it), and writes no file.
. "$(dirname "$0")/lib.sh"
render="$binary_dir/glimmerfall-render"
cd "$work"
mkdir models pictures folder.obj
good='v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n'
printf "$good" >models/good.obj
: >models/empty.obj
mkfifo models/fifo.obj
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' >models/picture.obj
printf 'hello, world\n' >models/words.obj
printf "${good}f 1 2\n" >models/two.obj
printf "${good}f 1 2 9\n" >models/past.obj
printf "${good}f -4 1 2\n" >models/before.obj
printf "${good}v nan 0 0\n" >models/nan.obj
printf "${good}v 0 0 1e39\n" >models/huge.obj
printf 'v 0.5 0.5 0.5\nf 1 1 1\n' >models/point.obj
{ printf "$good# "; head -c 10000000 /dev/zero | tr '\0' x; printf '\n'; } >models/longline.obj
echo "someone else's file" >target.png
ln -s ../target.png pictures/link.png
mkfifo fifo.png

# arguments, what the line says after "glimmerfall-render: "
while IFS='|' read -r args says; do
  # shellcheck disable=SC2086
  timeout 20 "$render" $args >out.txt 2>err.txt
  status=$?
  [ $status -eq 2 ] || fail "$args: exit status $status, not 2 ($(cat err.txt))"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "$args: not one line on standard error: $(cat err.txt)"
  [ "$(cat err.txt)" = "glimmerfall-render: $says" ] || fail "$args: says '$(cat err.txt)', not '$says'"
  [ ! -s out.txt ] || fail "$args: wrote on standard output"
  [ -z "$(ls -A pictures | grep -v '^link.png$')" ] || fail "$args: left $(ls -A pictures)"
  echo "ok: $args"
done <<'CASES'
models/missing.obj pictures/a.png|models/missing.obj: No such file or directory
models/empty.obj pictures/a.png|models/empty.obj: is empty
folder.obj pictures/a.png|folder.obj: is a folder, not a model file
models/fifo.obj pictures/a.png|models/fifo.obj: is not a regular file
models/picture.obj pictures/a.png|models/picture.obj: is not an OBJ model (it holds binary data)
models/words.obj pictures/a.png|models/words.obj: holds no faces (not an OBJ model?)
models/two.obj pictures/a.png|models/two.obj: line 5: a face needs three corners
models/past.obj pictures/a.png|models/past.obj: line 5: face corner '9' names no vertex of the 3 defined before it
models/before.obj pictures/a.png|models/before.obj: line 5: face corner '-4' names no vertex of the 3 defined before it
models/nan.obj pictures/a.png|models/nan.obj: line 5: vertex coordinate 'nan' is not a finite number
models/huge.obj pictures/a.png|models/huge.obj: line 5: vertex coordinate '1e39' is not a finite number
models/point.obj pictures/a.png|models/point.obj: the model has no size: every corner lies on one point
models/longline.obj pictures/a.png|models/longline.obj: line 5: longer than 65536 bytes
models/good.obj pictures/link.png|pictures/link.png: is a symbolic link; a picture is never written through one
models/good.obj pictures|pictures: is a folder
models/good.obj fifo.png|fifo.png: is not a regular file
models/good.obj nowhere/a.png|nowhere/a.png: its folder nowhere does not exist
models/good.obj pictures/a.png --size 1921x1080|--size '1921x1080' must be multiples of 4 in width and height (glimmerfall-render --help lists the options)
models/good.obj pictures/a.png --bogus|unknown option '--bogus' (glimmerfall-render --help lists the options)
models/good.obj pictures/a.png --fov abc|--fov 'abc' is not a number (glimmerfall-render --help lists the options)
models/good.obj|OUT.png is required (glimmerfall-render --help lists the options)
CASES
[ "$(cat target.png)" = "someone else's file" ] || fail "the link's target was written"
[ -p fifo.png ] || fail "the FIFO given as OUT was replaced"
# The good model itself renders, into the same folder.
"$render" models/good.obj pictures/a.png --size 64x64 >/dev/null || fail "the good model does not render"
[ -f pictures/a.png ] || fail "the good model's picture is missing"
echo PASS
