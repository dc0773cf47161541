$ Every command word of the keyword table with one record of data.
$ Each command holds exactly one record; the test reads the expected codes from the table.
*NODE
       1             1.0             1.0             1.0       1.0       1.0
*ELEMENT_LTET
       1       1       1       1       1       1
*ELEMENT_LHEX
       1       1       1       1       1       1       1       1       1       1
*ELEMENT_SOLID
       1       1       1       1       1       1       1       1       1       1
*ELEMENT_QTET
       1       1
       1       1       1       1       1       1       1       1       1       1
*ELEMENT_QHEX
       1       1
       1       1       1       1       1       1       1       1       1       1
       1       1       1       1       1       1       1       1       1       1
       1       1       1       1       1       1       1
*ELEMENT_CTET
       1       1
       1       1       1       1       1       1       1       1       1       1
       1       1       1       1       1       1       1       1       1       1
*ELEMENT_CHEX
       1       1
       1       1       1       1       1       1       1       1       1       1
       1       1       1       1       1       1       1       1       1       1
       1       1       1       1       1       1       1       1       1       1
       1       1       1       1       1       1       1       1       1       1
       1       1       1       1       1       1       1       1       1       1
       1       1       1       1       1       1       1       1       1       1
       1       1       1       1
*CHANGE_P-ORDER
"name of change_p-order"
         1         1         1         1
*PART
"name of part"
         1         1         1       1.0       1.0       1.0       1.0       1.0         1       1.0       1
*SET_PART
"name of set_part"
         1         1         1
T
T
*SET_NODE
"name of set_node"
         1
         1         1         1         1         1         1         1         1
         1         1         1         1         1         1         1         1
*SET_FACE
"name of set_face"
         1
         1         1         1         1
         1         1         1         1
*SET_ELEMENT
"name of set_element"
         1
         1         1         1         1         1         1         1         1
         1         1         1         1         1         1         1         1
*BC_MOTION
"name of bc_motion"
         7
         1         1         1         1         1         1       1.0       1.0
         1         1         1       1.0         1
         1         1         1       1.0         1
         1         1         1       1.0         1
         1         1         1       1.0         1
         1         1         1       1.0         1
         1         1         1       1.0         1         1
*TIME
       1.0       1.0       1.0       1.0       1.0         1
*INITIAL_DISPLACEMENT
         1         1       1.0       1.0       1.0         1
*CURVE
"name of curve"
         1       1.0       1.0         1         1
                 1.0                 1.0
                 1.0                 1.0
*INITIAL_VELOCITY
"name of initial_velocity"
         1         1       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0         1
*CONTACT_LEGACY
"name of contact_legacy"
         7
         1         1         1         1       1.0       1.0       1.0       1.0
         1       1.0         1         1       1.0       1.0       1.0         1
         1         1         1
*ELEMENT_SHELL
       1       1       1       1       1       1
*LOAD_PRESSURE
"name of load_pressure"
         7
         1         1         1       1.0       1.0       1.0         1
         1       1.0
*OUTPUT_ELEMENT
         1         1         1         1
*OUTPUT_NODE
         1         1         1         1
*GPU
         1         1         1         1         1         1         1         1
*SMOOTH_MESH
"name of smooth_mesh"
         1         1       1.0         1         1         1       1.0         1
         1         1
*LOAD_FORCE
"name of load_force"
         7
         1         1         1         1       1.0         1       1.0       1.0         1
*LOAD_THERMAL_SURFACE
"name of load_thermal_surface"
         1         1         1         1       1.0       1.0       1.0
*ELEMENT_LPRISM
       1       1       1       1       1       1       1       1       1       1
*MERGE
"name of merge"
         1         1         1         1       1.0         1         1         1       1.0         1
*OUTPUT
       1.0       1.0       1.0       1.0
         1         1         1         1         1
         1         1
*SMS
"name of sms"
         1         1       1.0       1.0       1.0         1
*SCALE_MASS
       1.0       1.0
*SPRINGBACK
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*TRIM
         1         1         1       1.0       1.0       1.0       1.0       1.0         1
                 1.0                 1.0                 1.0
                 1.0                 1.0                 1.0
*DEBUG
         1         1
*SMP
         1
*RIGID_BODY_DAMPING
         1         1       1.0       1.0       1.0
*FORMING
         1
*OUTPUT_FORMING
         1
*ACTIVATE_ELEMENT
"name of activate_element"
         1         1         1       1.0       1.0       1.0
*SPH
         1         1       1.0       1.0       1.0       1.0         1
         1         1       1.0       1.0       1.0       1.0       1.0       1.0
         1         1       1.0       1.0       1.0       1.0       1.0       1.0
*RIGID_BODY_JOINT
"name of rigid_body_joint"
         1
         1         1         1         1         1         1         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
         1         1         1       1.0       1.0       1.0         1         1         1
*ELEMENT_CPRISM
       1       1
       1       1       1       1       1       1       1       1       1       1
       1       1       1       1       1       1       1       1       1       1
       1       1       1       1       1       1       1       1       1       1
       1       1       1       1       1       1       1       1       1       1
*WRAP_UP
         1
*LOAD_GRAVITY
"name of load_gravity"
         1         1         1         1
*ELEMENT_QPRISM
       1       1       1       1       1       1       1       1       1       1
       1       1       1       1       1       1       1       1       1       1
*CONNECTOR_SPR
"name of connector_spr"
         1         1         1         1         1         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*BC_SYMMETRY
         1         1         1         1       1.0
*SYMMETRY
         1         1         1         1       1.0
*PBLAST_DETONATION
"name of pblast_detonation"
       1.0       1.0       1.0       1.0       1.0       1.0
*CONTACT_PARTICLE
         1       1.0       1.0       1.0       1.0       1.0       1.0
*LOAD_THERMAL_BODY
"name of load_thermal_body"
         1         1         1         1       1.0       1.0       1.0         1
*INITIAL_STATE
         1         1         1         1             1.0         1
             1.0             1.0             1.0
             1.0             1.0             1.0
             1.0             1.0             1.0
         1.0         1.0         1.0         1.0         1.0         1.0
         1.0         1.0         1.0         1.0         1.0         1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PATH
"name of path"
         1         1
                 1.0                 1.0                 1.0
                 1.0                 1.0                 1.0
*CONNECTOR_SPRING
         1         1         1       1.0       1.0       1.0       1.0         1
*SPRING
         1         1         1       1.0       1.0       1.0       1.0         1
*LOAD_DAMPING
"name of load_damping"
         1         1         1       1.0       1.0
*SMS_CLUSTER
         1         1       1.0       1.0         1       1.0       1.0       1.0
*RIGID_BODY_INERTIA
         1       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0
*OUTPUT_STATE
         1         1         1         1         1         1         1         1
*LOAD_CENTRIFUGAL
"name of load_centrifugal"
         1         1         1         1       1.0       1.0         1
*CONNECTOR_RIGID
"name of connector_rigid"
         1         1         1         1         1         1         1
*INITIAL_CONTACT_LEGACY
       1       1       1       1       1       1.0       1.0       1.0       1.0
*WELD
         1         1         1         1       1.0       1.0         1         1
         1         1
*RIGID_BODY_MERGE
"name of rigid_body_merge"
         1
*TRANSFORM
T
       1.0       1.0       1.0         0         0         0         0         0
       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0         0
*INITIAL_STATE_VADADIZ
         1       1.0       1.0       1.0       1.0       1.0       1.0
         1       1.0       1.0       1.0       1.0       1.0       1.0
         1       1.0       1.0       1.0       1.0       1.0       1.0
*INITIAL_STRESS_NODE
       1.0
         1       1.0       1.0       1.0       1.0       1.0       1.0
         1       1.0       1.0       1.0       1.0       1.0       1.0
*INITIAL_STRESS_VADADIZ
       1.0
         1       1.0       1.0       1.0       1.0       1.0       1.0
         1       1.0       1.0       1.0       1.0       1.0       1.0
*BC_TEMPERATURE
"name of bc_temperature"
         1         1         1       1.0       1.0       1.0
*PROP_THERMAL
"name of prop_thermal"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
*INITIAL_TEMPERATURE
         1         1         1       1.0
*UNIT_SYSTEM
         1
*PRESTRESS_BOLT
"name of prestress_bolt"
         7
         1         1         1       1.0       1.0       1.0
*INITIAL_DAMAGE_RANDOM
         1         1       1.0       1.0       1.0       1.0         1
*SPH_SENSOR_PRESSURE
         1         1
*SPH_SENSOR_WATER_LEVEL
         1         1
*INITIAL_STATE_HAZ
         1         1         1         1         1         1
*REFINE
         1         1         1         1         1       1.0       1.0         1
*SET_GEOMETRY
"name of set_geometry"
         1         1
         1         1         1         1         1         1         1         1
         1         1         1         1         1         1         1         1
*MERGE_DUPLICATED_NODES
"name of merge_duplicated_nodes"
         1         1         1         1       1.0         1
*ANALYSIS_EXPLICIT
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*ANALYSIS_TYPE
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*SPH_EMITTER
         1         1       1.0       1.0
*INITIAL_MATERIAL_DIRECTION
         1       1.0       1.0       1.0       1.0       1.0       1.0
*INITIAL_STATE_TEXTURE
         1       1.0       1.0       1.0       1.0       1.0       1.0
*LOAD_SHEAR
"name of load_shear"
         7
         1         1         1         1         1         1       1.0       1.0
*INITIAL_YIELD_STRESS_RANDOM
         1         1       1.0       1.0       1.0       1.0       1.0       1.0
*OUTPUT_SENSOR
"name of output_sensor"
         1         1       1.0       1.0       1.0       1.0         1         1         1         1
*GPU_DEVICE
         1         1         1         1         1         1         1         1
*INITIAL_DAMAGE_SURFACE_RANDOM
         1         1       1.0       1.0       1.0       1.0         1
*GPU_PRIORITY
         1         1         1         1         1         1         1         1
*INITIAL_THICKNESS
         1       1.0
*INITIAL_STRESS_FUNCTION
         1         1         1         1         1         1         1         1
         1
*TRANSFORM_MESH_CYLINDRICAL
"name of transform_mesh_cylindrical"
         1         1         1         1         1         1         1         1
*INCLUDE_BINARY
T                                                                                        1         1
*TRANSFORM_MESH_CARTESIAN
"name of transform_mesh_cartesian"
         1         1         1         1         1         1         1         1
*CONTACT
"name of contact"
         1         1         1
         1         1         1         1       1.0       1.0       1.0       1.0
         1       1.0         1         1       1.0       1.0       1.0
         1         1         1       1.0         1         1       1.0       1.0
*CONTACT_SUPER
"name of contact_super"
         1         1         1
         1         1         1         1       1.0       1.0       1.0       1.0
         1       1.0         1         1       1.0       1.0       1.0
         1         1         1       1.0         1         1       1.0       1.0
*SPH_WATER_ENTRY_LAB
         1         1       1.0       1.0       1.0       1.0       1.0
         1         1         1         1         1         1
T                1.0       1.0       1.0       1.0       1.0       1.0       1.0
*ADD_MASS
"name of add_mass"
         1         1         1       1.0         1
*INITIAL_DAMAGE_FUNCTION
         1         1         1
*BETA
         1
*INITIAL_CONTACT
   1       1       1       1       1       1       1         1.0         1.0         1.0         1.0
*COMPONENT_REBAR
"name of component_rebar"
         1         1         1         1         1         1         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*ELEMENT_REBAR
       1       1       1       1
*SPEED
         1         1         1         1         1         1         1         1
*POWDER_BURN
"name of powder_burn"
         1         1         1         1         1         1         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*CONTACT_REBAR
"name of contact_rebar"
         1
*SPH_SENSOR_FLOW
"name of sph_sensor_flow"
         1       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*SPH_SENSOR_STATE
"name of sph_sensor_state"
         1         1         1
*INITIAL_STATE_PBLAST
"name of initial_state_pblast"
         1         1         1
         1         1           1.0           1.0           1.0           1.0           1.0           1.0           1.0           1.0           1.0           1.0
         1         1           1.0           1.0           1.0           1.0           1.0           1.0           1.0           1.0           1.0           1.0
*REFINE_INTERFACE
         1         1         1         1
*MERGE_NODE_TO_FACE
         1         1         1         1         1
*PERODE
         1         1         1         1       1.0       1.0       1.0
       1.0       1.0       1.0       1.0
         1         1         1         1         1         1         1         1
*EXPORT_PRESSURE
         1         1         1         1       1.0       1.0
*REGULARIZE
         1         1       1.0       1.0       1.0       1.0       1.0       1.0
*VELOCITY_CAP
       1.0       1.0       1.0
*SMS_LINEAR
         1
         1         1       1.0       1.0       1.0       1.0       1.0
         1         1         1
         1         1         1
         1         1         1
*PARTICLE_DOMAIN
         1         1       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0
         1         1         1         1         1         1
         1       1.0         1
*PARTICLE_DETONATION
"name of particle_detonation"
         1         1
       1.0       1.0       1.0       1.0       1.0       1.0         1
*PARAMETER_RANGE_CONTINUOUS
"name of parameter_range_continuous"
         1
       1.0       1.0
*PARAMETER_RANGE_DISCRETE
"name of parameter_range_discrete"
         1
       1.0T
       1.0T
*PARAMETER_RANGE_BOOL
"name of parameter_range_bool"
         1
*TOVRIK
         1         1         1         1         1         1         1         1
T
T
*PRESTRESS_BLIND_HOLE_BOLT
"name of prestress_blind_hole_bolt"
         7
         1         1         1       1.0       1.0       1.0
*OSKE_VARIN
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*OUTPUT_USER
T
         1T                                                1         1
T                                                1         1
T                                                1         1
*TRANSFORM_END
         1
*RIGID_BODY_ADD_NODES
"name of rigid_body_add_nodes"
         1
         1         1         1
*CONNECTOR_GLUE_LINE
"name of connector_glue_line"
         1
         1         1         1         1         1       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*TABLE
"name of table"
         1         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*CONNECTOR_SPOT_WELD
"name of connector_spot_weld"
         1
         1         1         1       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*CONNECTOR_GLUE_SURFACE
"name of connector_glue_surface"
         1
         1         1         1         1       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*LOAD_AIR_BLAST
"name of load_air_blast"
         1
         1         1       1.0       1.0       1.0       1.0         1         1
         1         1       1.0       1.0
*MAP
"name of map"
         1         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*GPU_ADVANCED
         1         1         1         1         1         1         1         1
         1         1         1         1         1         1         1         1
         1         1         1         1         1         1         1         1
         1         1         1         1         1         1         1         1
         1         1         1         1         1         1         1         1
*REMAP
"name of remap"
         1
         1         1         1         1         1         1         1         1
*INITIAL_FLAW_SURFACE_RANDOM
         1
         1         1       1.0       1.0       1.0       1.0
*REDISTRIBUTE_MESH_CARTESIAN
"name of redistribute_mesh_cartesian"
         1
         1         1         1       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0
*KORVEL
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*SPECIMEN
         1
         1         1         1         1       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*SPH_DOMAIN
       1.0       1.0       1.0       1.0       1.0       1.0
         1         1         1         1         1         1
*OUTPUT_SECTION
"name of output_section"
         1         1         1         1       1.0         1
*OUTPUT_USER_COLLECTION
T
         1         1         1
         1         1         1         1         1         1         1         1
*SCRIPT_PYTHON
T
*OUTPUT_J_INTEGRAL
"name of output_j_integral"
         1         1         1         1       1.0       1.0         1
*OUTPUT_SENSOR_THICKNESS
"name of output_sensor_thickness"
         1         1       1.0       1.0       1.0         1       1.0       1.0         1
       1.0       1.0       1.0
*RIGID_BODY_UPDATE
         1
*SUBDIVIDE_PART_THICKNESS
"name of subdivide_part_thickness"
         1
         1         1       1.0       1.0       1.0         1         1         1         1
*SMS_ROLLING
"name of sms_rolling"
         1
         1         1       1.0       1.0       1.0
*OUTPUT_SENSOR_PART
"name of output_sensor_part"
         1         1
*TRIM_HOLE
"name of trim_hole"
         1
         1         1         1       1.0       1.0       1.0       1.0       1.0         1
*PARTICLE_DOMAIN_CLEANUP
"name of particle_domain_cleanup"
       1.0
*OUTPUT_SENSOR_EXTENDED
"name of output_sensor_extended"
         1
         1         1       1.0         1         1         1         1         1
T
T
*CONNECTOR_DAMPER
"name of connector_damper"
         1
         1         1         1       1.0       1.0       1.0       1.0       1.0         1
         1         1         1         1
*INITIAL_STATE_REBAR
"name of initial_state_rebar"
         1       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PARTICLE_AIR
"name of particle_air"
         1         1
T                  1       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PARTICLE_HE
"name of particle_he"
         1         1
T                  1       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PARTICLE_SOIL
"name of particle_soil"
         1         1
T                  1       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PARTICLE_SPH
"name of particle_sph"
         1         1
T                  1       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_ELASTIC
"name of mat_elastic"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_JC
"name of mat_jc"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_METAL
"name of mat_metal"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_RIGID
"name of mat_rigid"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_FORMING
"name of mat_forming"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_GRANULAR
"name of mat_granular"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_FLUID
"name of mat_fluid"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_ORTHOTROPIC
"name of mat_orthotropic"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_USER_1
"name of mat_user_1"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_USER_2
"name of mat_user_2"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_USER_3
"name of mat_user_3"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_USER_4
"name of mat_user_4"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_USER_5
"name of mat_user_5"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_USER_PYTHON_1
T
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_USER_PYTHON_2
T
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_USER_PYTHON_3
T
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_USER_PYTHON_4
T
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_USER_PYTHON_5
T
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_JH_CERAMIC
"name of mat_jh_ceramic"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_HJC_CONCRETE
"name of mat_hjc_concrete"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_JHC_CONCRETE
"name of mat_jhc_concrete"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_FOAM
"name of mat_foam"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_COMPOSITE_DAMAGE
"name of mat_composite_damage"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_CREEP
"name of mat_creep"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_ORTHOTROPIC_2
"name of mat_orthotropic_2"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_MULTILAYER_ORTHOTROPIC
"name of mat_multilayer_orthotropic"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_GRANULAR_CAP
"name of mat_granular_cap"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_MOONEY_RIVLIN
"name of mat_mooney_rivlin"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_JC_FIELD
"name of mat_jc_field"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_TISSUE_DISPERSED
"name of mat_tissue_dispersed"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_CERAMIC
"name of mat_ceramic"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_VISCO_PLASTIC
"name of mat_visco_plastic"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_FORMING_R
"name of mat_forming_r"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_CONCRETE
"name of mat_concrete"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_CABLE
"name of mat_cable"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_COMPOSITE
"name of mat_composite"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_COMPOSITE_WOVEN
"name of mat_composite_woven"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_REBAR
"name of mat_rebar"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_POWDER_BURN
"name of mat_powder_burn"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_BERGSTROM_BOYCE
"name of mat_bergstrom_boyce"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_ZA
"name of mat_za"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_HOEK_BROWN
"name of mat_hoek_brown"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_HYBRIX
"name of mat_hybrix"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_FABRIC
"name of mat_fabric"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_VISCOUS_FOAM
"name of mat_viscous_foam"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_LEE_TARVER
"name of mat_lee_tarver"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_GLASS
"name of mat_glass"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_TRIP
"name of mat_trip"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_MCC
"name of mat_mcc"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_HSS
"name of mat_hss"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_CONCRETE_2018
"name of mat_concrete_2018"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_TARNVEL
"name of mat_tarnvel"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MAT_MMC
"name of mat_mmc"
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*COORDINATE_SYSTEM_FIXED
"name of coordinate_system_fixed"
         1       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0
*COORDINATE_SYSTEM_VECTOR
"name of coordinate_system_vector"
         1       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0
*COORDINATE_SYSTEM_NODE
"name of coordinate_system_node"
         1       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0
*COORDINATE_SYSTEM_CYLINDRICAL
"name of coordinate_system_cylindrical"
         1       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0
*COORDINATE_SYSTEM_POINT
"name of coordinate_system_point"
         1       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0
*GEOMETRY_BOX
"name of geometry_box"
         1         1       1.0       1.0       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*GEOMETRY_SPHERE
"name of geometry_sphere"
         1         1       1.0       1.0       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*GEOMETRY_CYLINDER
"name of geometry_cylinder"
         1         1       1.0       1.0       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*GEOMETRY_PIPE
"name of geometry_pipe"
         1         1       1.0       1.0       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*GEOMETRY_EFP
"name of geometry_efp"
         1         1       1.0       1.0       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*GEOMETRY_SEED_NODE
"name of geometry_seed_node"
         1         1       1.0       1.0       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*GEOMETRY_PART
"name of geometry_part"
         1         1       1.0       1.0       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*GEOMETRY_SPECIMEN
"name of geometry_specimen"
         1         1       1.0       1.0       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*GEOMETRY_SEED_COORDINATE
"name of geometry_seed_coordinate"
         1         1       1.0       1.0       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*GEOMETRY_PLANE
"name of geometry_plane"
         1         1       1.0       1.0       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*GEOMETRY_COMBINE
"name of geometry_combine"
         1         1       1.0       1.0       1.0       1.0       1.0         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*EOS_GRUNEISEN
         1       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
*EOS_POLYNOMIAL
         1       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
*EOS_TAIT
         1       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
*EOS_JWL
         1       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
*EOS_TILLOTSON
         1       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
*FUNCTION_STATIC
"name of function_static"
         1         1       1.0       1.0         1         1         1         1         1
T
*FUNCTION
"name of function"
         1         1       1.0       1.0         1         1         1         1         1
T
*PROP_DAMAGE_JC
"name of prop_damage_jc"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PROP_DAMAGE_CL
"name of prop_damage_cl"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PROP_DAMAGE_QNT_ISO
"name of prop_damage_qnt_iso"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PROP_DAMAGE_QNT_GENERAL
"name of prop_damage_qnt_general"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PROP_DAMAGE_STRAIN
"name of prop_damage_strain"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PROP_DAMAGE_QNT
"name of prop_damage_qnt"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PROP_DAMAGE_MTSB
"name of prop_damage_mtsb"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PROP_DAMAGE_BRITTLE
"name of prop_damage_brittle"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PROP_DAMAGE_CL_ANISOTROPIC
"name of prop_damage_cl_anisotropic"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PROP_DAMAGE_CL_0_45_90
"name of prop_damage_cl_0_45_90"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PROP_DAMAGE_ADIABATIC_SHEAR_BAND
"name of prop_damage_adiabatic_shear_band"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PROP_DAMAGE_HC
"name of prop_damage_hc"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PROP_DAMAGE_XW
"name of prop_damage_xw"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PROP_DAMAGE_CL_REGULARIZE
"name of prop_damage_cl_regularize"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*PROP_DAMAGE_GOLDTHORPE
"name of prop_damage_goldthorpe"
         1         1         1       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*MERGE_FAILURE_COHESIVE
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
*MERGE_FAILURE_FORCE
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
*MERGE_FAILURE_FUNCTION
         1       1.0       1.0       1.0       1.0       1.0       1.0         1
*DETONATION_POINT_NODE
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
*DETONATION_POINT_COORDINATE
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
*DETONATION_POINT
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
*COMPONENT_BOX
"name of component_box"
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*COMPONENT_SPHERE
"name of component_sphere"
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*COMPONENT_BOLT
"name of component_bolt"
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*COMPONENT_PIPE
"name of component_pipe"
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*COMPONENT_CYLINDER
"name of component_cylinder"
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*COMPONENT_BOX_IRREGULAR
"name of component_box_irregular"
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*INITIAL_MATERIAL_DIRECTION_WRAP
"name of initial_material_direction_wrap"
         1         1         1         1         1         1         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*INITIAL_MATERIAL_DIRECTION_VECTOR
"name of initial_material_direction_vector"
         1         1         1         1         1         1         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*INITIAL_MATERIAL_DIRECTION_
"name of initial_material_direction_"
         1         1         1         1         1         1         1         1
       1.0       1.0       1.0       1.0       1.0       1.0       1.0       1.0
*END
