/* The shared library is built from the core archive; this unit only gives the
 * target a source of its own. The exported set is fixed by libzelconnector.map. */
typedef int zelconnector_exports_unit;
