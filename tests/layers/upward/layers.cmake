# A two-layer tree whose lower layer includes the upper one: the layer check must refuse it.
set(QV_LAYERS
    src/ui
    src/lower
    src/upper)
set(QV_TOOLKIT_FREE
    src/lower)
