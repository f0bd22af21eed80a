#!/bin/bash
# Runs the examples that the documents show with their output, against the
# programs in BIN_DIR, and compares what they print.
# In Markdown (README.md, CONTRIBUTING.md):
# - in a code block, "$ command" and the lines after it, up to the next
#   "$ " line or the end of the block;
# - in a table, a cell `command`: "text": the text, its lines split at
#   <br>, is how the command's output ends (empty lines left out).
# In a man page, the same as a code block between .nf and .fi, the roff
# escapes read as the page shows them (\- \e \(aq \&).
# A line "..." stands for any lines, and empty lines at the end do not
# count. Commands run in bash with standard error joined to standard
# output, in a fresh folder for each block, with the simulators' variables
# unset.
#
# Usage: doc_examples.sh BIN_DIR DOCUMENT...
set -u

bin_dir=$(cd "$1" && pwd) || exit 1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$bin_dir:$PATH"
export LC_ALL=C
unset QUILLON_SIM QUILLON_SIM_RECORD QUILLON_VIREO_SIM QUILLON_VIREO_SIM_RECORD

checked=0
failed=0

# Prints the command's output, in the block's folder.
run() {
	(cd "$dir" && bash -c "$1" 2>&1)
}

# Succeeds when file $2 (the output) matches file $1 (what the document
# shows), with "..." lines for any lines, empty lines at the end left out.
matches() {
	awk '
		function trim(list, n) { while (n > 0 && list[n] == "") n--; return n }
		function match_from(i, j,   k) {
			if (i > ne) return j > na
			if (e[i] == "...") {
				for (k = j; k <= na + 1; k++)
					if (match_from(i + 1, k)) return 1
				return 0
			}
			return j <= na && e[i] == a[j] && match_from(i + 1, j + 1)
		}
		FNR == NR { e[++ne] = $0; next }
		{ a[++na] = $0 }
		END { ne = trim(e, ne); na = trim(a, na); exit !match_from(1, 1) }
	' "$1" "$2"
}

report() { # where command expected-file actual-file
	checked=$((checked + 1))
	if ! matches "$3" "$4"; then
		failed=$((failed + 1))
		echo "FAIL: $1: \$ $2"
		diff -u --label "$document" --label output "$3" "$4"
	fi
}

# The example whose command and shown output have been read so far.
check_example() {
	if [ -n "$command" ]; then
		run "$command" >"$work/actual"
		report "$document:$command_line" "$command" "$work/expected" "$work/actual"
	fi
	command=""
}

# A line of a code block: a "$ command" begins an example, any other line
# after one is what it shows.
block_line() { # TEXT LINE_NUMBER
	if [[ $1 == '$ '* ]]; then
		check_example
		command=${1#\$ }
		command_line=$2
		: >"$work/expected"
	elif [ -n "$command" ]; then
		printf '%s\n' "$1" >>"$work/expected"
	fi
}

new_block() {
	dir=$(mktemp -d "$work/block.XXXXXX")
}

# A Markdown document's examples.
check_markdown() { # FILE
	line_number=0
	in_block=0
	command=""
	while IFS= read -r line || [ -n "$line" ]; do
		line_number=$((line_number + 1))
		if [[ $line == "    "* ]] || { [ $in_block = 1 ] && [ -z "$line" ]; }; then
			if [ $in_block = 0 ]; then
				in_block=1
				new_block
			fi
			block_line "${line#    }" "$line_number"
			continue
		fi
		if [ $in_block = 1 ]; then
			check_example
			in_block=0
		fi

		# A table cell with an example: `command`: "text".
		if [[ $line == '|'* ]] && [[ $line =~ \`([^\`]+)\`:\ \"([^\"]*)\" ]]; then
			command=${BASH_REMATCH[1]}
			shown=${BASH_REMATCH[2]}
			shown=${shown//\\</<}
			shown=${shown//\\>/>}
			shown=${shown//<br>/$'\n'}
			new_block
			printf '...\n%s\n' "$shown" >"$work/expected"
			run "$command" | grep -v '^$' >"$work/actual"
			report "$document:$line_number" "$command" "$work/expected" "$work/actual"
			command=""
		fi
	done <"$1"
	if [ $in_block = 1 ]; then check_example; fi
}

# The text of a man page's line as the page shows it.
unroff() {
	sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(lq/"/g' -e 's/\\(rq/"/g' -e 's/\\&//g' -e 's/\\e/\\/g'
}

# A man page's examples: the code blocks between .nf and .fi.
check_man() { # FILE
	local line_number=0 in_block=0
	command=""
	while IFS= read -r line || [ -n "$line" ]; do
		line_number=$((line_number + 1))
		if [ "$line" = ".nf" ]; then
			in_block=1
			new_block
			continue
		fi
		[ $in_block = 1 ] || continue
		if [ "$line" = ".fi" ]; then
			check_example
			in_block=0
			continue
		fi
		block_line "$(unroff <<<"$line")" "$line_number"
	done <"$1"
}

for document in "$@"; do
	before=$checked
	case $document in
	*.md) check_markdown "$document" ;;
	*) check_man "$document" ;;
	esac
	echo "$document: $((checked - before)) examples"
done

echo "$checked examples checked, $failed failed"
[ $checked -gt 0 ] && [ $failed = 0 ]
