// A module library that forgot its GetExportedClass export.
extern "C" __attribute__((visibility("default"))) int SomethingElse()
{
    return 42;
}
