// A library loaded at run time calls the exported element and tensor
// routines of the executable.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "core/mesh/element_exports.h"
#include "core/mesh/tensor_math.h"
#include "mesh_fixture.h"
#include "tests/support/build_paths.h"

using UserProbe = double (*)(const int*, const int*, int*, double*);

TEST_F(MeshPools, LoadedLibraryCallsBackIntoTheExecutable) {
  allocate_type(4, 2);  // hexq
  // Node lists lie end to end, 27 entries per element, so the extra 27 skips element 1 and element
  // 2 gets nodes 100 to 126.
  for (int i = 0; i < 27; ++i) pool_i[element_arrays::node.base(4) + 27 + i] = 100 + i;

  // RTLD_NOW binds the library's undefined functions here, so a routine the executable does not
  // export fails the load instead of a later call.
  void* library = dlopen(QUENTAR_MESH_USERLIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto probe = reinterpret_cast<UserProbe>(dlsym(library, "user_probe"));
  ASSERT_NE(probe, nullptr) << dlerror();

  const int e = 2, type = 4;
  int nodes[27] = {};
  double trace = 0;
  // The probe inverts diag(2, 4, 8), so the determinant is 2 * 4 * 8 = 64.
  EXPECT_EQ(probe(&e, &type, nodes, &trace), 64.0);
  EXPECT_DOUBLE_EQ(trace, 0.5 + 0.25 + 0.125);
  EXPECT_EQ(nodes[0], 100);
  EXPECT_EQ(nodes[26], 126);
  dlclose(library);
}

// The symbols the library resolves must be the executable's own.
TEST(ExportedSymbols, AreVisibleToLoadedLibraries) {
  // A null path gives a handle whose lookups also cover shared dependencies, so finding a name
  // does not prove whose it is; the address comparison below does for inv_3x3_.
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(self, nullptr);
  for (const char* name : {"inv_3x3_", "eigval_3x3_symm_", "eigvec_3x3_symm_", "polar_decomposition_",
                           "element_nodes_", "element_i2u_", "element_neighbor_list_", "element_volume_",
                           "element_inivol_", "ip_coord_", "ip_volume_", "ip_initial_volume_"})
    EXPECT_NE(dlsym(self, name), nullptr) << name;
  EXPECT_EQ(dlsym(self, "inv_3x3_"), reinterpret_cast<void*>(&inv_3x3_));
}
