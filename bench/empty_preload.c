/* A library with nothing in it, preloaded as the capture layer is: what
 * any preloaded layer costs a run, against which the layer's own cost is
 * measured. */
int bench_empty_preload;
