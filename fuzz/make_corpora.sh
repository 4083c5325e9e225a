#!/usr/bin/env bash
# Writes seed corpora for the fuzz targets into OUT_DIR/<target>/, one input per file:
#
#   fuzz/make_corpora.sh build/fuzz/seeds
#
# Queue files (the examples and small variants, broken ones too), the machine's zone files and
# footer rules, option lists, JSON edge cases (nesting 4,097 to 10,001 deep, long strings, numbers,
# escapes, ill-formed UTF-8), position files of every length from 0 to 13 as files and pipes with
# faults, scripts for the buffered OS file, listings (frames, position choices, terminal and
# pretty flags) and text with controls. Nothing here is checked in: the seeds are made fresh for
# each run.
set -euo pipefail
export LC_ALL=C  # lengths are counted in bytes
if [ $# -ne 1 ]; then
  echo "usage: $0 OUT_DIR" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
rm -rf "$out"
mkdir -p "$out"/{header_fuzz,options_fuzz,pos_file_fuzz,pretty_fuzz,zone_fuzz,os_file_fuzz,frame_scan_fuzz,check_fuzz,check_options_fuzz}
mkdir -p "$out"/{listing_fuzz,terminal_safe_fuzz}
mkdir -p "$out"/{cat_envelope_fuzz,cat_options_fuzz,field_match_fuzz,number_format_fuzz}

# The big-endian bytes of the integer $1 in $2 bytes (two's complement for negative values).
be() {
  local v=$1 n=$2 i
  for ((i = n - 1; i >= 0; i--)); do printf "\\$(printf %03o $(((v >> (8 * i)) & 255)))"; done
}
# The Protocol Buffers varint of the non-negative integer $1.
varint() {
  local v=$1
  while ((v > 127)); do
    printf "\\$(printf %03o $(((v & 127) | 128)))"
    v=$((v >> 7))
  done
  printf "\\$(printf %03o "$v")"
}
# $1 copies of the text $2, written as it is.
repeat() {
  local s="" i
  for ((i = 0; i < $1; i++)); do s+=$2; done
  printf '%s' "$s"
}
# A frame holding the payload $1.
frame() { printf '~'; be "${#1}" 4; printf '~%s' "$1"; }
# A header block: version $1, maxCount $2, createdTime $3, outdateTime $4 (zero fields left out).
header() {
  local msg
  msg=$(mktemp)
  {
    if (($1)); then printf '\010'; varint "$1"; fi
    if (($2)); then printf '\120'; varint "$2"; fi
    if (($3)); then printf '\240\001'; varint "$3"; fi
    if (($4)); then printf '\250\001'; varint "$4"; fi
  } > "$msg"
  be "$(wc -c < "$msg")" 4
  cat "$msg"
  rm -f "$msg"
}

# header_fuzz: whole queue files.
h=$out/header_fuzz
cp "$root"/examples/*.log "$h/"
header 1 10 0 0 > "$h/header_only"
{ header 1 1000 1700000000 1700000001; frame 'one'; frame ''; frame '{"a":[1,2]}'; } > "$h/frames"
{ header 1 10 0 0; frame 'ok'; printf '~\000\240\000\001~'; } > "$h/oversized"
{ header 1 10 0 0; frame 'ok'; printf 'x\000\000\000\002~ok'; } > "$h/bad_marker"
{ header 1 10 0 0; frame 'payload' | head -c 9; } > "$h/cut_short"
{ be 0 4; } > "$h/size_zero"
{ be 33 4; repeat 33 'x'; } > "$h/size_too_big"
{ be -1 4; } > "$h/size_negative"
{ be 11 4; printf '\010\377\377\377\377\377\377\377\377\377\001'; } > "$h/negative_version"
{ header 1 5000 0 9223372036854775807; } > "$h/ttl_far_ahead"

# frame_scan_fuzz: a control byte (bit 0: a header first; bits 1-3: the read size; bits 4-7: the
# position), then frames: the examples' frames after a header of their own, and small queues that
# end in each way.
s=$out/frame_scan_fuzz
for f in "$root"/examples/*.log; do
  header_len=$(head -c 4 "$f" | od -An -tu1 | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
  { printf '\061'; tail -c +$((header_len + 5)) "$f"; } > "$s/$(basename "$f")"
done
{ printf '\000'; frame 'one'; frame ''; frame '{"a":[1,2]}'; } > "$s/clean"
{ printf '\025'; frame 'ok'; frame 'payload' | head -c 9; } > "$s/cut_payload"
{ printf '\003'; frame 'ok'; printf '~\000\000'; } > "$s/cut_prefix"
{ printf '\001'; frame 'ok'; printf '~\000\240\000\001~'; } > "$s/too_large"
{ printf '\040'; frame 'ok'; printf '~\000\000\000\002xok'; } > "$s/bad_end_marker"
{ printf '\016'; frame 'ab'; printf 'x\000\000\000\002~ok'; } > "$s/bad_start_marker"

# check_fuzz: a control byte (bit 0: the live tail; bit 1: a position file; bits 2-4: the read
# size; bit 5: a pipe), the length of the name bytes, the name bytes, 12 bytes of position file
# with bit 1, then the queue file: the examples, and small queues with holes, torn tails and
# refused headers.
c=$out/check_fuzz
for f in "$root"/examples/*.log; do { printf '\000\001d'; cat "$f"; } > "$c/$(basename "$f")"; done
{ printf '\000\001d'; header 1 10 0 0; frame 'one'; head -c 64 /dev/zero; frame 'two'; frame 'three'
  frame 'four'; frame 'five'; } > "$c/hole"
{ printf '\000\001d'; header 1 10 0 0; frame 'one'; head -c 100 /dev/zero; frame 'a'; frame 'b'
  head -c 7 /dev/zero; frame 'c'; frame 'd'; } > "$c/two_holes"
{ printf '\001\001d'; header 1 10 0 0; frame 'one'; frame 'payload' | head -c 9; } > "$c/live_tail"
{ printf '\002\004d\nok'; be 8 8; be 0 4; header 1 10 0 0; frame 'one'; frame 'two'; } > "$c/pos"
{ printf '\040\002"\r'; header 1 5000 0 9223372036854775807; frame 'x'; } > "$c/refused_pipe"
{ printf '\014\000'; header 1 10 0 0; frame 'ok'; printf '~\000\240\000\001~'; frame 'after'
  frame 'b'; frame 'c'; frame 'd'; } > "$c/too_large"

# options_fuzz: arguments separated by NUL bytes.
o=$out/options_fuzz
i=0
while IFS= read -r line; do
  # shellcheck disable=SC2086  # each line is a list of words
  printf '%s\0' $line | head -c -1 > "$o/args$i"
  i=$((i + 1))
done <<'EOF'
-file /q/a.b.c.d.log
-file=/q/a.b.c.d.log -pos x.pos -limit 5 -header=false -pretty=0
--file /q/a.b.c.d.log --limit=0x_ff --pretty=T
-limit 9223372036854775807
-limit=-9223372036854775808
-limit=9223372036854775808
-limit=0b101 -limit 017 -limit=0o17 -limit=+5 -limit=1_000
-limit=08 -limit=1__0 -limit=_1 -limit=0x
-h -x
-x -h
-help=false
---file=x
-=x
-header= -pretty=yes
-pretty false -file q.log
-- -file q.log
-file
EOF

# check_options_fuzz: spq-check's arguments, separated by NUL bytes.
o=$out/check_options_fuzz
i=0
while IFS= read -r line; do
  # shellcheck disable=SC2086  # each line is a list of words
  printf '%s\0' $line | head -c -1 > "$o/args$i"
  i=$((i + 1))
done <<'EOF'
/q
-json -r -j 8 -live /q /r/a.b.c.1.log
--pos=x.pos -j=0 -live=false /q
-j -1 /q
-j 99999999999999999999 /q
/q -json
/q -- -r
-- -r /q
-version -x
-h
-r=yes /q
EOF
printf '\0' > "$o/empty_file"
printf '/q\0\0' > "$o/empty_second_file"

# pos_file_fuzz: a control byte (see pos_file_fuzz.cc), then every length from 0 to 13 of one
# position file, as a file, a pipe, with its size unknown, with short reads and with a read that
# fails inside each field; and the example's.
p=$out/pos_file_fuzz
pos13=$(mktemp)
{ be 23 8; be 1 4; printf 'x'; } > "$pos13"
for control in 000 001 002 014 044 144 241; do
  for len in $(seq 0 13); do
    { printf "\\$control"; head -c "$len" "$pos13"; } > "$p/c${control}_len$len"
  done
done
rm -f "$pos13"
for f in "$root"/examples/*.pos; do { printf '\000'; cat "$f"; } > "$p/$(basename "$f")"; done

# pretty_fuzz: JSON edge cases.
j=$out/pretty_fuzz
for depth in 4097 5000 10000 10001; do
  { repeat "$depth" '['; repeat "$depth" ']'; } > "$j/arrays$depth"
done
{ repeat 4097 '{"a":'; printf '1'; repeat 4097 '}'; } > "$j/objects4097"
{ repeat 5000 '[{"":'; printf 'null'; repeat 5000 '}]'; } > "$j/mixed10000"
{ repeat 4500 '['; repeat 3000 '1,'; printf '1'; repeat 4500 ']'; } > "$j/deep_and_wide"
{ printf '["'; repeat 800 $'ab\\u00e9\xc3\xa9 <>& \\n\\t\\"\\\\\\ud83d\\ude00 \xe2\x80\x94'; printf '"]'; } \
  > "$j/long_string"
{ printf '{"'; repeat 3000 'key'; printf '":"'; repeat 3000 'val'; printf '"}'; } > "$j/long_key"
printf '{"b":[1,2.50,{}],"a":"x<y","c":[]}' > "$j/sorting"
printf '[1e400]' > "$j/too_large_number"
printf '[0,-0,1e-7,1e-6,1e21,1e20,123456789012345678901234567890,-1.5e-300,5e-324,0.1]' > "$j/numbers"
# Numbers about the 29 integer digits that the compactor reads from one block of 32 bytes.
printf '[12345678901234567890123456789.5555, 1]' > "$j/point_at_block_end"
printf '[-12345678901234567890123456789.5555,1234567890123456789012345678.5,123456789012345678901234567890.5]' \
  > "$j/points_near_block_end"
printf '["\\ud800","\\udc00x","\\ud83d\\ude00","\\u0000\\u001f\\u007f\\u009b","\\/"]' > "$j/escapes"
printf '["\xff\xfe","\xc0\xaf","\xed\xa0\x80","\xf4\x90\x80\x80","\xe2\x80\xa8\xe2\x80\xa9"]' > "$j/bad_utf8"
printf '\xef\xbb\xbf\xef\xbb\xbf \n\t\r{"a":1} \n' > "$j/bom_and_space"
printf '{"a":1,"a":2,"b":{"a":3,"a":[]}}' > "$j/duplicate_keys"
printf '{}' > "$j/empty_object"
printf '[]' > "$j/empty_array"
printf '{"a":1,}' > "$j/trailing_comma"
printf '[true,false,null,"str",{"k":[{}]}]' > "$j/values"
{ printf '{'; for k in $(seq 1 300); do printf '"k%d":%d,' $((k * 7919 % 300)) "$k"; done; printf '"z":0}'; } \
  > "$j/many_keys"

# zone_fuzz: the machine's compiled zone files (each distinct one once), a minimal one made here,
# and footer rules.
z=$out/zone_fuzz
if [ -d /usr/share/zoneinfo ]; then
  while IFS= read -r -d '' f; do
    if [ "$(head -c 4 "$f")" = TZif ]; then
      cp "$f" "$z/$(sha1sum < "$f" | cut -c1-16)"
    fi
  done < <(find /usr/share/zoneinfo /etc/localtime -type f -print0 2>/dev/null)
fi
# Version 2, no transitions, one type (UTC), the footer UTC0.
tzblock() { printf 'TZif2'; head -c 15 /dev/zero; be 0 4; be 0 4; be 0 4; be 0 4; be 1 4; be 4 4
  be 0 4; printf '\000\000'; printf 'UTC\000'; }
{ tzblock; tzblock; printf '\nUTC0\n'; } > "$z/minimal"
i=0
for rule in 'EST5EDT,M3.2.0,M11.1.0' '<+0330>-3:30' 'CET-1CEST,M3.5.0,M10.5.0/3' \
  'IST-2IDT,M3.4.4/26,M10.5.0' '<-03>3<-02>,M3.5.0/-2,M10.5.0/-1' 'XXX3EDT4,0/0,J365/25' \
  'UTC0' 'AAA-24:59:59' 'NZST-12NZDT,M9.5.0,M4.1.0/3' 'WART4WARST,J1/0,J365/25'; do
  printf '%s' "$rule" > "$z/rule$i"
  i=$((i + 1))
done

# os_file_fuzz: file size (2 bytes), buffer choice, then operations; see os_file_fuzz.cc.
f=$out/os_file_fuzz
printf '\x01\x00\x08\x00\x00\x10\x05\x02\x00\x00\x40\x00\x00\x20\x04\x05' > "$f/small_buffer"
printf '\x13\x88\xff\x00\x02\x00\x01\x00\x10\x03\x05\x01\x00\x08\x00\x00\x40' > "$f/big_buffer"
printf '\x00\x40\x07\x02\x01\x00\x00\x10\x01\x03\x01\x00\x20\x04\x05\x02\x02\xff\xff' > "$f/far_seek"
printf '\x02\x00\x10\x01\x0a\x01\x01\x05\x00\x03\x05\x00\x30\x00\x05\x01\x01\xff' > "$f/faults"

# listing_fuzz: a control byte, a position choice and a read fault (see listing_fuzz.cc), then
# frames as a length byte and the payload, then 255 and a raw tail.
l=$out/listing_fuzz
seg() { printf "\\$(printf %03o "${#1}")%s" "$1"; }
{ printf '\000\000\000'; seg 'one'; seg ''; seg '{"a":[1,2]}'; } > "$l/raw"
{ printf '\010\000\020'; seg 'one'; seg 'two'; seg 'three'; } > "$l/read_fault"
{ printf '\001\000\000'; seg '{"b":[1,2.50,{}],"a":"x<y","c":[]}'; seg 'not json'; } > "$l/pretty"
{ printf '\003\000\000'; seg $'\e]2;title\a\e[2J'; seg $'{"k":"\xc2\x9b\x7f"}'; seg $'tab\tend'; } \
  > "$l/terminal"
{ printf '\005\201\000'; seg 'one'; seg 'two'; seg 'three'; } > "$l/pos_at_frame"
{ printf '\004\014'; be 31 8; be 7 4; printf '\000'; seg 'one'; seg 'two'; } > "$l/pos_raw"
{ printf '\004\014'; be -1 8; be 0 4; printf '\000'; seg 'one'; } > "$l/pos_negative"
{ printf '\004\005short\000'; seg 'one'; } > "$l/pos_short"
{ printf '\100\000\000'; seg 'a'; seg 'b'; seg 'c'; } > "$l/limit"
{ printf '\030\000\000'; seg 'ok'; printf '\377~\000\240\000\001~'; } > "$l/too_large"
{ printf '\000\000\000'; seg 'ok'; printf '\377x\000\000\000\002~ok'; } > "$l/bad_marker"
{ printf '\000\000\000'; seg 'ok'; printf '\377~\000\000\000\011~cut'; } > "$l/cut_short"

# terminal_safe_fuzz: a form and buffer byte (see terminal_safe_fuzz.cc), then text.
t=$out/terminal_safe_fuzz
printf '\000\e]2;title\a\e[2J\e[6n\r\x9b plain' > "$t/controls"
printf '\001{\n  "k": "\xc2\x9b\x7f \xc3\xa9"\n}\n' > "$t/json"
printf '\010\xc2\x80\xe2\x80\x94\xe2\x80\xed\xa0\x80\xc1\x9b\xf0\x9f\x98\x80\xff\t\n' > "$t/utf8"
printf '\000\\x1b \\u009b \\x\e \\u00\xc2\x9b' > "$t/backslashes"
# cat_envelope_fuzz: payloads of every form, the JSON edge cases among them.
e=$out/cat_envelope_fuzz
cp "$j"/* "$e/"
printf '\xef\xbb\xbf \n{ "id" : 1234567890123456789 , "dup":1, "dup" : 2 }\n' > "$e/bom_and_space"
printf '"a top-level string"' > "$e/scalar"
printf 'multi\nline\n#2 offset=999 length=10\nspoofed \x1b[2J\x7f\xc2\x9b' > "$e/text"
printf '\x00\x01\xff\xfe' > "$e/binary"
: > "$e/empty"

# cat_options_fuzz: arguments separated by NUL bytes.
c=$out/cat_options_fuzz
i=0
while IFS= read -r line; do
  # shellcheck disable=SC2086  # each line is a list of words
  printf '%s\0' $line | head -c -1 > "$c/args$i"
  i=$((i + 1))
done <<'EOF'
/q/a.b.c.d.log
-format=raw -0 -n 5 -tail=0x10 /q
-format json -offset 23 /q/a.b.c.d.log /q/a.b.c.e.log
-from-pos x.pos -follow /q
-offset 8 -from-pos x.pos /q
-format=xml /q
-0 /q
/q -n 1
-- /q -n
-h -x
-version
-follow=maybe /q
-where id=7 -where user.name="ann" -grep (?i)err /q
-where "a.b".c=1.5e3 -where x /q
-time-field ts -since -10m -until 2026-12-21T10:00:00+01:00 -time-unit ms /q
-since -2h /q
-grep ( /q
EOF

# field_match_fuzz: a field path, a value and a payload separated by NUL bytes (printf's escapes
# in each).
f=$out/field_match_fuzz
i=0
while IFS=$'\t' read -r path value payload; do
  printf '%b\0%b\0%b' "$path" "$value" "$payload" > "$f/case$i"
  i=$((i + 1))
done <<'EOF'
id	1234567890123456789	{"id":1234567890123456789}
id	1234567890123456789	{"id":1234567890123456800}
id	1.5	{"id":15e-1,"x":[1,{"y":"\\"}"}]}
id	0	{"id":-0.0e+7}
id	1e-400	{"id":1e-400}
user.name	caf\xc3\xa9	{"user":{"name":"caf\\u00e9"}}
user.name	"caf\\u00e9"	{"user":{"name":"caf\xc3\xa9"}}
items.1.sku	b	{"items":[{"sku":"a"},{"sku":"b"}]}
"a.b".c	true	{"a.b":{"c":true},"a":{"b":{"c":false}}}
"x=y"	null	{"x=y":null}
a.b	1	{"a":{"b":1},"a":{"c":1}}
a.b	1	{"a":{"b":2},"a":{"b":1}}
0	x	\xef\xbb\xbf ["x"] 
id	5	{"id":5,"bad":"\xff"}
id	5	{"id":5,"big":1e400}
id	5	{"id":5,}
id	5	id=5
EOF

# number_format_fuzz: numbers of every form the written form treats apart: short, 16-19 digits
# cut or raised, long integers about 2^53 and 2^64, halfway cases, exponents, subnormals, the
# largest double and beyond, zeros.
i=0
for number in 0 -0 -0.0e+7 1 -12.5 0.000001 0.0000001 123456789012345 1234567890123456 \
  9007199254741002 9007199254740993 18446744073709551615 18446744073709551616 \
  -70.166870452176681 54.279279844384291 0.25003639951471479 1.0000000000000002 \
  0.30000000000000004 9.999999999999999e22 1e21 1e-7 2.2250738585072011e-308 5e-324 2e-324 \
  1.7976931348623157e308 1.7976931348623159e308 1e400 1e-400 12345678901234567890123 \
  0.1000000000000000055511151231257827 100000000000000000000000000000000000000e-20; do
  printf '%s' "$number" > "$out/number_format_fuzz/$i"
  i=$((i + 1))
done

for t in "$out"/*; do echo "$(basename "$t"): $(find "$t" -type f | wc -l) seeds"; done
