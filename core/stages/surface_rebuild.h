// External surface of the mesh, recomputed from the element fail flags.
//
// rebuild_external_surface sets, for every global face, whether it is
// external and with which orientation (ip_face_ext: 1 the first owner
// carries it, -1 the second does, 0 not external), its face type from the
// order of the surviving owner, the external flags of the surviving solid
// elements and of the face nodes (ip_node_ext, only ever raised), the state of
// the edges, and which nodes are free (ip_node_free: carried by no intact
// solid element, shell, spring connector or intact rebar bar).
//
// Model set-up calls it once; the time loop calls it in steps whose surface-
// rebuild state is positive; the trim-line cut after changing the mesh.
#pragma once


void rebuild_external_surface();
