# The reference job for the loading benchmark: take what follows ">by *" on
# each line, drop excluded and repeated names, print the numbered list.
#   mawk -f reference.awk exclusions.txt forum.txt
FNR == NR { excluded[$0] = 1; next }
{
    sub(/\r$/, "")
    i = index($0, ">by *")
    if (i == 0) next
    name = substr($0, i + 5)
    if (name in excluded || name in seen) next
    seen[name] = 1
    print ++n " " name
}
