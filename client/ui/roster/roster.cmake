# The roster window: the student table, its import and the admission tickets.
target_sources(tallisk_ui PRIVATE
    roster/frm_student_list.cpp
    roster/roster_walk.cpp
)
target_link_libraries(tallisk_ui PUBLIC tallisk_tickets)
