# The bench's chart: median frames per second per configuration, with the runs' range as error
# bars. Run by bench/run as: gnuplot -e "data='FILE'; out='PNG'; subtitle='TEXT'" fps-chart.gp
# FILE has one line per configuration: "label" median min max.
set terminal pngcairo size 900,520 font "sans,10"
set output out
set title "sdl3-window: frames per second per configuration (median, range over the runs)\n".subtitle
set style fill solid 0.8 border -1
set boxwidth 0.6
set grid ytics
set yrange [0:*]
set ylabel "frames per second"
set xtics rotate by -30 left nomirror
set bmargin 8
set rmargin 6
unset key
plot data using 0:2:xtic(1) with boxes lc rgb "#c000c0", \
     '' using 0:2:3:4 with yerrorbars lc rgb "black" pt 0, \
     '' using 0:4:(sprintf("%.0f", $2)) with labels offset 0,0.8 font "sans,9"
