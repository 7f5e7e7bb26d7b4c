#!/usr/bin/env bash
# Chapter-list time and peak memory of `qvbook txt` on generated novels of
# about SIZE_MB megabytes (default 50) in GBK and UTF-8, plus one without
# any title (cut into parts only) and a tiny book for the baseline memory.
# Not run by ctest: build qvbook optimised and run
#   QVBOOK=build/<folder>/tools/qvbook/qvbook bash tools/qvbook/tests/txt_bench.sh [SIZE_MB]
set -euo pipefail
size_mb=${1:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A novel: 前言, then chapters "第N章 ..." of 20 to 60 indented paragraphs of
# random common characters and punctuation. Deterministic (fixed seed).
generate() {  # generate BYTES_TARGET BYTES_PER_CHAR TITLES(0/1) > file (UTF-8)
  perl -CS -Mutf8 -e '
    my ($target, $per, $titles) = @ARGV;
    my @c = split //, "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非验连断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克何除消构府称太准精值号率族维划选标写存候毛亲快效斯院查江型眼王按格养易置派层片始却专状育厂京识适属圆包火住调满县局照参红细引听该铁价严";
    my @p = ("，", "，", "，", "。", "。", "；", "！", "？", "、");
    my @n = split //, "零一二三四五六七八九";
    srand(7);
    my ($size, $k) = (0, 0);
    print "前言\n　　这是一部为了测量而生成的小说。\n\n" if $titles;
    while ($size < $target) {
      $k++;
      my $b = "";
      if ($titles) { $b = "第" . join("", map { $n[$_] } split //, $k) . "章 " . join("", map { $c[rand @c] } 1..4) . "\n\n"; }
      for (1 .. 20 + int(rand(40))) {
        my $t = "　　";
        for (1 .. 40 + int(rand(300))) { $t .= rand() < 0.08 ? $p[rand @p] : $c[rand @c]; }
        $b .= "$t。\n";
      }
      print $b;
      $size += length($b) * $per;
    }' "$1" "$2" "$3"
}

measure() {  # measure LABEL FILE
  local label=$1 file=$2 stats
  /usr/bin/time -v -o "$work/time" "$QVBOOK" txt "$file" >"$work/out" 2>/dev/null || true
  stats=$(cat "$work/time")
  local elapsed rss chapters
  elapsed=$(sed -n 's/.*Elapsed (wall clock) time.*: //p' <<<"$stats")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' <<<"$stats")
  chapters=$(sed -n 's/^chapters: //p' "$work/out")
  printf '%-22s %6.1f MB  %-10s %8s KB peak  %s entries  %s\n' "$label" \
    "$(awk -v b="$(stat -c %s "$file")" 'BEGIN { print b / 1048576 }')" "$elapsed" "$rss" "$chapters" \
    "$(head -1 "$work/out")"
}

target=$((size_mb * 1024 * 1024))
generate "$target" 2 1 | iconv -f UTF-8 -t GBK >"$work/novel-gbk.txt"
generate "$target" 3 1 >"$work/novel-utf8.txt"
generate "$target" 3 0 >"$work/plain-utf8.txt"
printf '第一章\n正文。\n' >"$work/tiny.txt"

echo "file                   size        time       memory           chapters"
measure "tiny (baseline)" "$work/tiny.txt"
measure "GBK novel" "$work/novel-gbk.txt"
measure "UTF-8 novel" "$work/novel-utf8.txt"
measure "UTF-8, no titles" "$work/plain-utf8.txt"
