# Sums the self cost (Ir) of a callgrind dump per object file, as callgrind_annotate's per-function
# lines would add up: prints "IR<TAB>OBJECT" lines. The dump's summary (all instructions run) can
# exceed the sum: callgrind drops the figures of code that was generated at run time and freed
# before the dump (Mesa's shaders); that remainder is printed as "IR<TAB>(unattributed)".
# Usage: awk -f callgrind_objects.awk callgrind.out.PID.1
# In the format, "ob=" names the object of the functions that follow and "cob=" that of a
# callee; either gives an id its name the first time ("(id) name"), later ones say "(id)" only.
# A cost line after "calls=" is the inclusive cost of that call, which
# is the callee's own cost counted again, so it is skipped.
function object_name(field,    id, name) {
    if (!match(field, /^\([0-9]+\)/)) return field
    id = substr(field, 1, RLENGTH)
    name = substr(field, RLENGTH + 2)
    if (name != "") names[id] = name
    return names[id]
}
/^ob=/ { object = object_name(substr($0, 4)); next }
/^cob=/ { object_name(substr($0, 5)); next }
/^calls=/ { skip_next = 1; next }
/^[0-9+*-]/ {
    if (skip_next) { skip_next = 0; next }
    cost[object] += $NF
    total += $NF
    next
}
/^summary:/ { summary = $2 }
END {
    for (o in cost) printf "%d\t%s\n", cost[o], o
    if (summary + 0 > total) printf "%d\t(unattributed)\n", summary - total
}
