# A two-layer tree whose lower layer includes the upper one: the layer check must refuse it.
set(QV_LAYERS
    src/lower
    src/upper)
