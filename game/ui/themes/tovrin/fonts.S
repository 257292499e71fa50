/* The theme's font and the GUI's fallback fonts, compiled into the program. */
        .section .rodata
        .balign 16
        .global tovrin_font_custom_begin, tovrin_font_custom_end
tovrin_font_custom_begin:
        .incbin TOVRIN_FONT_CUSTOM
tovrin_font_custom_end:
        .balign 16
        .global tovrin_font_sans_begin, tovrin_font_sans_end
tovrin_font_sans_begin:
        .incbin TOVRIN_FONT_SANS
tovrin_font_sans_end:
        .balign 16
        .global tovrin_font_mono_begin, tovrin_font_mono_end
tovrin_font_mono_begin:
        .incbin TOVRIN_FONT_MONO
tovrin_font_mono_end:
        .section .note.GNU-stack,"",@progbits
