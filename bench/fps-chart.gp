# The bench's chart: median frames per second per configuration as horizontal bars, with the
# runs' range as error bars. Run by bench/run as:
#   gnuplot -e "data='FILE'; out='PNG'; subtitle='TEXT'" fps-chart.gp
# FILE has one line per configuration, in the table's order: "label" median min max.
set terminal pngcairo size 900,560 font "sans,10" noenhanced
set output out
set title "sdl3-window: frames per second (median of the runs; the bars' whiskers span them)\n".subtitle
set style fill solid 0.8 border -1
set grid xtics
set xrange [0:*]
set xlabel "frames per second"
set ytics nomirror
set offsets 0, graph 0.08, 0.5, 0.5
unset key
# Row 0 (the first configuration) at the top.
plot data using ($2/2):(-$0):($2/2):(0.35):ytic(1) with boxxyerror lc rgb "#c000c0", \
     '' using 2:(-$0):3:4 with xerrorbars lc rgb "black" pt 7 ps 0.3, \
     '' using 4:(-$0):(sprintf(" %.0f", $2)) with labels left font "sans,9"
